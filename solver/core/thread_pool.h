#pragma once
// A small persistent pool: the elimination runs a few hundred short parallel phases per solve,
// too many to start threads for each.

#include <atomic>
#include <cstddef>
#include <functional>

namespace solver::detail {

unsigned hardware_threads();

// Runs body(i) for every i in [0, count) on `threads` threads, the caller being one of them,
// and returns when all are done. Tasks are handed out in increasing order. There are two
// pools: a task running on pool 0 may itself use pool 1, never its own pool.
void parallel_for(unsigned threads, std::size_t count, const std::function<void(std::size_t)>& body,
                  unsigned pool = 0);

// Runs body(id) for id in [0, threads), each on its own thread at the same time, so the
// bodies may wait for each other (see SpinBarrier). No parallel_for inside.
inline void parallel_team(unsigned threads, const std::function<void(std::size_t)>& body,
                          unsigned pool = 0) {
    parallel_for(threads, threads, body, pool);
}

// While one of these lives, idle workers spin instead of sleeping: for the span of a solve.
class KeepWorkersAwake {
public:
    KeepWorkersAwake();
    ~KeepWorkersAwake();
    KeepWorkersAwake(const KeepWorkersAwake&) = delete;
    KeepWorkersAwake& operator=(const KeepWorkersAwake&) = delete;
};

// A barrier for a team that waits microseconds at a time: spins, never sleeps.
class SpinBarrier {
public:
    explicit SpinBarrier(unsigned count) : count_(count) {}
    void wait();

private:
    const unsigned count_;
    std::atomic<unsigned> arrived_{0};
    std::atomic<unsigned> phase_{0};
};

} // namespace solver::detail
