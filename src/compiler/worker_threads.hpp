// Running one piece of work on several threads at once, for the passes of
// the compile path that split a program by function.
#pragma once

#include <sched.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kest {

// The processors this process may run on (at least 1).
inline unsigned available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  }
  return std::max(1U, std::thread::hardware_concurrency());
}

// Runs `work(first)` on `threads` threads, the calling one among them (it
// alone gets `first` true), and returns once all are done. When work throws
// on some thread, `stop` is called on that thread and the first exception
// is thrown again here once all are done.
template <class Work, class Stop>
void run_on_threads(unsigned threads, Work&& work, Stop&& stop) {
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto guarded = [&](bool first) {
    try {
      work(first);
    } catch (...) {
      {
        std::lock_guard guard(failure_lock);
        if (!failure) failure = std::current_exception();
      }
      stop();
    }
  };
  {
    std::vector<std::jthread> helpers;
    try {
      for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(guarded, false);
    } catch (const std::system_error&) {
      // No more threads to be had (a process or memory limit): the work is
      // shared among those that started, the calling one at least.
    }
    guarded(true);
  }
  if (failure) std::rethrow_exception(failure);
}

// Runs `work` on a thread of its own, or here and now when no thread can be
// made; the result is joinable only in the first case.
template <class Work>
std::jthread start_or_run(Work& work) {
  try {
    return std::jthread([&work] { work(); });
  } catch (const std::system_error&) {
    work();
    return std::jthread();
  }
}

}  // namespace kest
