// The worker pool runs every task exactly once, covers the rows exactly, and
// reports the worker count it was given.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "host/workers.hpp"

namespace kest::host {
namespace {

// The default pool and the shared pool report at least one worker, and a pool given a count
// reports that count.
TEST(WorkerPool, CountsWorkers) {
  EXPECT_GE(WorkerPool().workers(), 1u);
  EXPECT_EQ(WorkerPool(1).workers(), 1u);
  EXPECT_EQ(WorkerPool(8).workers(), 8u);
  EXPECT_GE(shared_workers().workers(), 1u);
}

TEST(WorkerPool, RunsEveryTaskOnce) {
  for (std::size_t workers : {1u, 2u, 8u}) {
    WorkerPool pool(workers);
    for (std::size_t tasks : {0u, 1u, 7u, 300u}) {
      // The counters are atomic because tasks may run on several threads at once. Zero tasks
      // checks that the call returns having run nothing.
      std::vector<std::atomic<int>> runs(tasks);
      pool.run_tasks(tasks, [&](std::size_t i) { runs[i].fetch_add(1); });
      for (std::size_t i = 0; i < tasks; ++i) EXPECT_EQ(runs[i].load(), 1) << workers << " " << i;
    }
  }
}

TEST(WorkerPool, RowRangesCoverTheRowsInOrder) {
  struct Case {
    std::size_t rows, per_task;
  };
  // The per_task value 0 is counted as 1. With 820 rows at 103 per task there are 8 ranges, and
  // the last holds 820 − 721 = 99 rows.
  for (Case c : {Case{0, 4}, Case{10, 4}, Case{12, 4}, Case{5, 0}, Case{820, 103}}) {
    WorkerPool pool(4);
    std::vector<std::atomic<int>> hits(c.rows);
    std::atomic<std::size_t> ranges{0};
    pool.run_row_ranges(c.rows, c.per_task, [&](std::size_t first, std::size_t end) {
      std::size_t per = c.per_task == 0 ? 1 : c.per_task;
      EXPECT_EQ(first % per, 0u);
      // Each range is full-sized except possibly the last, which ends at rows.
      EXPECT_TRUE(end - first == per || end == c.rows);
      for (std::size_t r = first; r < end; ++r) hits[r].fetch_add(1);
      ranges.fetch_add(1);
    });
    for (std::size_t r = 0; r < c.rows; ++r) EXPECT_EQ(hits[r].load(), 1);
    std::size_t per = c.per_task == 0 ? 1 : c.per_task;
    // The range count is rows divided by per, rounded up; for example, 10 rows at 4 per task give
    // 3 ranges.
    EXPECT_EQ(ranges.load(), (c.rows + per - 1) / per);
  }
}

}  // namespace
}  // namespace kest::host
