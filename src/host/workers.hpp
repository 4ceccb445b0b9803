// The data-parallel worker pool: runs the tasks of one pass (row bands of the
// rasteriser, chunks of the post passes, grid steps) in parallel and waits for
// all of them before it returns.
//
// The rule for every job: a job takes plain data only (pixel rows, floats,
// records copied out of the script's state). No script value and no interpreter
// ever leaves the script thread, and a job writes only the rows or chunk it was
// given, so the result of a pass never depends on how many workers ran it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace kest::host {

// One pass at a time: the script thread starts a pass and waits for it.
class WorkerPool {
 public:
  // `workers` 0 means one worker per processor; any other count is used as
  // given (tests and benchmarks force it to compare results and timings).
  explicit WorkerPool(std::size_t workers = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The number of workers that passes may count on (at least 1).
  std::size_t workers() const { return workers_; }

  // Runs job(i) for every i in [0, tasks), in parallel, one task at a time per
  // worker; returns when every task is done.
  void run_tasks(std::size_t tasks, const std::function<void(std::size_t)>& job);

  // Cuts the rows [0, rows) into consecutive ranges of `rows_per_task` rows
  // (the last one shorter) and runs job(first_row, end_row) for each in
  // parallel; returns when all are done.
  void run_row_ranges(std::size_t rows, std::size_t rows_per_task,
                      const std::function<void(std::size_t, std::size_t)>& job);

 private:
  struct Arena;
  std::size_t workers_;
  std::unique_ptr<Arena> arena_;
};

// The process's pool, one worker per processor, made on first use.
WorkerPool& shared_workers();

}  // namespace kest::host
