// Debian's asmjit library is built in asmjit's debug mode: its register
// allocator verifies its whole register assignment after every step, which
// took about a third of the time of compiling a program of many functions.
// In asmjit's release mode that self-check has an empty body. The packaged
// library only holds it as a weak symbol, so the empty definition here
// replaces it. The class below declares nothing but that one member, under
// the library's own names; it is written for asmjit 1.9 only.
#include <asmjit/core/api-config.h>

static_assert(ASMJIT_LIBRARY_VERSION == 0x010900,
              "written for asmjit 1.9: check that RAAssignment::verify() is still a weak, "
              "debug-only self-check before keeping this file");

namespace asmjit {
inline namespace _abi_1_9 {

class RAAssignment {
 public:
  void verify() noexcept;
};

void RAAssignment::verify() noexcept {}

}  // namespace _abi_1_9
}  // namespace asmjit

namespace kest::jit {

// Called from codegen.cpp so that the linker takes this file from the
// static library and the definition above wins over the weak one.
void link_asmjit_self_check() {}

}  // namespace kest::jit
