// A forward complex FFT of one length on FFTW (single precision), with the
// in-place buffer it runs on. FFTW's planner is not thread-safe, so making and
// destroying plans is serialised process-wide; running a plan is not.
// Plans are made with FFTW_ESTIMATE, so the same input always gives the same
// output (a measured plan may pick other code paths from run to run).
#pragma once

#include <complex>
#include <cstddef>
#include <span>

namespace kest::audio {

class FftPlan {
 public:
  explicit FftPlan(std::size_t size);
  FftPlan(const FftPlan&) = delete;
  FftPlan& operator=(const FftPlan&) = delete;
  ~FftPlan();

  std::size_t size() const { return size_; }
  // The work buffer: fill it, call execute(), read the spectrum back from it.
  std::span<std::complex<float>> data() { return {data_, size_}; }
  // The unnormalised forward transform of data(), in place.
  void execute();

 private:
  std::size_t size_;
  std::complex<float>* data_ = nullptr;  // fftwf_malloc'd, aligned for SIMD
  void* plan_ = nullptr;                 // fftwf_plan
};

}  // namespace kest::audio
