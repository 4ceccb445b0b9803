#include "audio/fft_plan.hpp"

#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "audio/fftw_library.hpp"

namespace kest::audio {
namespace {

// FFTW keeps planner state of its own; only one thread may plan at a time.
std::mutex& planner_lock() {
  static std::mutex m;
  return m;
}

// The library, loaded on the first plan; a missing one fails the plan with
// the loader's reason.
const FftwLibrary& fftw() {
  std::string error;
  const FftwLibrary* lib = load_fftw(error);
  if (lib == nullptr)
    throw std::runtime_error("audio: the FFT library could not be loaded: " + error);
  return *lib;
}

}  // namespace

FftPlan::FftPlan(std::size_t size) : size_(size == 0 ? 1 : size) {
  const FftwLibrary& lib = fftw();
  std::lock_guard lock(planner_lock());
  data_ = static_cast<std::complex<float>*>(lib.fftwf_malloc(sizeof(fftwf_complex) * size_));
  if (!data_) throw std::bad_alloc();
  for (std::size_t i = 0; i < size_; ++i) data_[i] = {};
  auto* buffer = reinterpret_cast<fftwf_complex*>(data_);
  plan_ =
      lib.fftwf_plan_dft_1d(static_cast<int>(size_), buffer, buffer, FFTW_FORWARD, FFTW_ESTIMATE);
  if (!plan_) {
    lib.fftwf_free(data_);
    throw std::bad_alloc();
  }
}

FftPlan::~FftPlan() {
  const FftwLibrary& lib = fftw();
  std::lock_guard lock(planner_lock());
  lib.fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
  lib.fftwf_free(data_);
}

void FftPlan::execute() { fftw().fftwf_execute(static_cast<fftwf_plan>(plan_)); }

}  // namespace kest::audio
