// Runs jobs 0..count-1 on `workers` threads, each job once, and lets the calling
// thread follow them in order: `finished` is called on the calling thread for job 0,
// then 1, ... as soon as each (and all before it) are done, while later ones still
// run; `idle` runs on it about every 100 ms while it waits. Returns when every job has
// finished. `startOrder`, when not empty, is the order in which the jobs are started
// (a permutation of 0..count-1; the longest first keeps every worker busy to the end).
//
// Threading: `job` runs on worker threads (and must not touch what `finished` uses
// without its own care); `finished` on the caller's.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace songvane::cli {

// The default number of workers: the machine's cores (at least 1).
unsigned DefaultWorkers();

void RunInOrder(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& job,
                const std::function<void(std::size_t)>& finished,
                const std::function<void()>& idle = {},
                const std::vector<std::size_t>& startOrder = {});

}  // namespace songvane::cli
