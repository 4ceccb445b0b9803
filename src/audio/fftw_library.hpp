// FFTW (single precision), loaded on the first music analysis rather than at
// start-up, where its loading would cost every run of the program.
#pragma once

#include <fftw3.h>

#include <string>

namespace kest::audio {

#define KEST_FFTW_FUNCTIONS(X) \
  X(fftwf_malloc)              \
  X(fftwf_free)                \
  X(fftwf_plan_dft_1d)         \
  X(fftwf_destroy_plan)        \
  X(fftwf_execute)

struct FftwLibrary {
#define KEST_FFTW_POINTER(name) decltype(&::name) name = nullptr;
  KEST_FFTW_FUNCTIONS(KEST_FFTW_POINTER)
#undef KEST_FFTW_POINTER
};

// The functions, loaded once for the life of the process; null when the
// library or a function is missing, with the loader's reason in `error`.
const FftwLibrary* load_fftw(std::string& error);

}  // namespace kest::audio
