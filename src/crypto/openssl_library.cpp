/*
 * Opens libcrypto at runtime and looks up each listed function into one table, once per process
 * through a function-local static. Callers get the table or, when the open or any lookup failed,
 * null and the stored reason. A failure is kept and never retried.
 */
#include "crypto/openssl_library.hpp"

#include <dlfcn.h>
#include <openssl/opensslv.h>

namespace kest::crypto {
namespace {

struct LoadedOpenssl {
  OpensslLibrary functions;
  std::string error;
  bool ok = false;
};

// dlerror can return null when no error is pending, hence the fallback text.
std::string loader_error() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "unknown error";
}

LoadedOpenssl load() {
  LoadedOpenssl out;
  // The version the program was built against; the handle stays open until
  // the process ends, as digest contexts may be in use until then.
  const std::string name = "libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR);
  // With a major version of 3 this opens libcrypto.so.3.
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    out.error = loader_error();
    return out;
  }
#define KEST_OPENSSL_FIND(name)                                                         \
  out.functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));     \
  if (out.functions.name == nullptr) {                                                  \
    out.error = std::string("no function ") + #name + " in the OpenSSL crypto library"; \
    return out;                                                                         \
  }
  // Looks up each function in turn; the first missing one ends the load with ok still false and
  // that function's name in error.
  KEST_OPENSSL_FUNCTIONS(KEST_OPENSSL_FIND)
#undef KEST_OPENSSL_FIND
  out.ok = true;
  return out;
}

}  // namespace

const OpensslLibrary* load_openssl(std::string& error) {
  static const LoadedOpenssl loaded = load();
  if (!loaded.ok) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.functions;
}

}  // namespace kest::crypto
