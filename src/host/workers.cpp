// The worker pool over oneTBB: an arena limited to the chosen worker count and
// parallel_for with one task per index (the simple partitioner never merges
// indices, so each band or chunk is exactly one task).
#include "host/workers.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <new>

namespace kest::host {

// The handle keeps the worker threads' scheduler referenced; the last pool to
// end waits for the threads to finish, so none is still exiting when the
// process ends (a leak checker stopping the threads at exit trips on one).
struct WorkerPool::Arena {
  explicit Arena(int concurrency) : arena(concurrency) {}
  ~Arena() {
    arena.terminate();
    tbb::finalize(scheduler, std::nothrow);
  }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  tbb::task_scheduler_handle scheduler{tbb::attach{}};
  tbb::task_arena arena;
};

WorkerPool::WorkerPool(std::size_t workers) {
  if (workers == 0) {
    workers = static_cast<std::size_t>(std::max(1, tbb::info::default_concurrency()));
  }
  workers_ = workers;
  // One worker runs every task on the calling thread; no arena is needed.
  if (workers_ > 1) arena_ = std::make_unique<Arena>(static_cast<int>(workers_));
}

WorkerPool::~WorkerPool() = default;

void WorkerPool::run_tasks(std::size_t tasks, const std::function<void(std::size_t)>& job) {
  if (tasks == 0) return;
  if (!arena_ || tasks == 1) {
    for (std::size_t i = 0; i < tasks; ++i) job(i);
    return;
  }
  arena_->arena.execute([&] {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, tasks, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
          for (std::size_t i = range.begin(); i != range.end(); ++i) job(i);
        },
        tbb::simple_partitioner());
  });
}

void WorkerPool::run_row_ranges(std::size_t rows, std::size_t rows_per_task,
                                const std::function<void(std::size_t, std::size_t)>& job) {
  if (rows == 0) return;
  rows_per_task = std::max<std::size_t>(rows_per_task, 1);
  std::size_t tasks = (rows + rows_per_task - 1) / rows_per_task;
  run_tasks(tasks, [&](std::size_t i) {
    std::size_t first = i * rows_per_task;
    job(first, std::min(rows, first + rows_per_task));
  });
}

WorkerPool& shared_workers() {
  static WorkerPool pool;
  return pool;
}

}  // namespace kest::host
