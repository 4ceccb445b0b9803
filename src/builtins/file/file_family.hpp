// Shared pieces of the file builtins (file.cpp, file_replace.cpp, file_blob.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "builtins/family.hpp"
#include "host/files.hpp"
#include "runtime/host_io.hpp"

namespace kest::builtins {

// Paths holding a NUL byte name no file; the system would cut them short.
inline bool nul_free(std::string_view path) { return path.find('\0') == std::string_view::npos; }

// Largest file that read_file loads; a larger one fails as "File too large".
inline constexpr std::size_t kMaxReadFileBytes = kMaxWholeFileBytes;

// Largest decompressed blob (16 Mi numbers); a larger one is a decode failure.
inline constexpr std::size_t kMaxBlobBytes = std::size_t{64} << 20;

// Replaces the contents of the file at `path` with `bytes` so that the file
// is never seen truncated or half-written: the bytes go to a temporary file
// in the same directory, which is then renamed over the target. An existing
// file keeps its permission bits; a symbolic link is written through to the
// file it names (created when missing); an existing device, pipe or socket is
// written directly, and a pipe without a reader fails at once with EPIPE.
// The temporary is unnamed where the file system allows it
// (`allow_unnamed`, off only in tests), so a killed process leaves nothing;
// otherwise named temporaries of dead processes are removed by the next write
// into that directory. Returns 0, or the errno of the failure (no temporary
// file is left behind).
int replace_file_contents(const std::string& path, std::string_view bytes,
                          bool allow_unnamed = true);

// Arms defined in file_blob.cpp.
CallResult blob_numbers_arm(Interpreter&, std::string_view name, ValueList& args, std::uint8_t);
CallResult base64_decode_to_file_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t);

}  // namespace kest::builtins
