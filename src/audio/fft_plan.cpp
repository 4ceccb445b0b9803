#include "audio/fft_plan.hpp"

#include <fftw3.h>

#include <mutex>
#include <new>

namespace kest::audio {
namespace {

// FFTW keeps planner state of its own; only one thread may plan at a time.
std::mutex& planner_lock() {
  static std::mutex m;
  return m;
}

}  // namespace

FftPlan::FftPlan(std::size_t size) : size_(size == 0 ? 1 : size) {
  std::lock_guard lock(planner_lock());
  data_ = static_cast<std::complex<float>*>(fftwf_malloc(sizeof(fftwf_complex) * size_));
  if (!data_) throw std::bad_alloc();
  for (std::size_t i = 0; i < size_; ++i) data_[i] = {};
  auto* buffer = reinterpret_cast<fftwf_complex*>(data_);
  plan_ = fftwf_plan_dft_1d(static_cast<int>(size_), buffer, buffer, FFTW_FORWARD, FFTW_ESTIMATE);
  if (!plan_) {
    fftwf_free(data_);
    throw std::bad_alloc();
  }
}

FftPlan::~FftPlan() {
  std::lock_guard lock(planner_lock());
  fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
  fftwf_free(data_);
}

void FftPlan::execute() { fftwf_execute(static_cast<fftwf_plan>(plan_)); }

}  // namespace kest::audio
