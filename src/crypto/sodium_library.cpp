/*
 * Opens the sodium library on the first call to sodium(), then uses dlsym to fill one typed
 * SodiumLibrary pointer for each function named in KEST_SODIUM_FUNCTIONS. It then runs
 * sodium_init, and any failure prints a line to stderr and aborts.
 */
#include "crypto/sodium_library.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kest::crypto {
namespace {

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "crypto: %s\n", why.c_str());
  std::abort();
}

SodiumLibrary load() {
  SodiumLibrary out;
  // The library the program is built against (Debian 12's); never closed.
  const std::string name = "libsodium.so.23";
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    fail(why != nullptr ? why : "cannot load " + name);
  }
#define KEST_SODIUM_FIND(fn)                                        \
  out.fn = reinterpret_cast<decltype(&::fn)>(::dlsym(handle, #fn)); \
  if (out.fn == nullptr) fail(std::string("no function ") + #fn + " in " + name);
  KEST_SODIUM_FUNCTIONS(KEST_SODIUM_FIND)
#undef KEST_SODIUM_FIND
  if (out.sodium_init() < 0) fail("the system random source is unavailable");
  return out;
}

}  // namespace

const SodiumLibrary& sodium() {
  // A function-local static, so load runs only once, even when several threads make the first call
  // together.
  static const SodiumLibrary loaded = load();
  return loaded;
}

}  // namespace kest::crypto
