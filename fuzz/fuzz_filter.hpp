// Scripts that the fuzz targets only parse and never run: those that name a
// builtin which changes files (the fuzzer must not write, move or delete
// anything on the machine it runs on) or which sleeps or waits (they would
// only stall the search).
#pragma once

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "builtins/names.hpp"

namespace kest::fuzz {

// Called names match with their zero-width non-joiners removed, so the
// search runs on the text without them.
inline bool names_an_unfit_builtin(std::string_view raw) {
  std::string text(raw);
  for (std::size_t at; (at = text.find("\xE2\x80\x8C")) != std::string::npos;) text.erase(at, 3);
  constexpr BuiltinId kUnfit[] = {BuiltinId::base64_decode_to_file, BuiltinId::copy_file,
                                  BuiltinId::make_dir,   BuiltinId::remove_dir_all,
                                  BuiltinId::remove_file, BuiltinId::rename_file,
                                  BuiltinId::write_file, BuiltinId::sleep_ms,
                                  BuiltinId::wait_window};
  for (const auto& row : all_builtin_names()) {
    if (std::find(std::begin(kUnfit), std::end(kUnfit), row.id) != std::end(kUnfit) &&
        text.find(row.name) != std::string_view::npos)
      return true;
  }
  return false;
}

}  // namespace kest::fuzz
