#pragma once
// A small persistent pool: the elimination runs a few hundred short parallel phases per solve,
// too many to start threads for each.

#include <atomic>
#include <cstddef>
#include <functional>

namespace solver::detail {

unsigned hardware_threads();

// Runs body(i) for every i in [0, count) on `threads` threads, the caller being one of them,
// and returns when all are done. Tasks are handed out in increasing order, one at a time to
// whichever thread is free, so the first `threads` tasks run on distinct threads at the same
// time: they may wait for each other (see SpinBarrier) while later tasks wait their turn.
// It waits for the tasks, not for the workers: a worker that wakes after every task was taken
// (it lost its core to another program) holds up nothing. No parallel_for inside a task.
void parallel_for(unsigned threads, std::size_t count,
                  const std::function<void(std::size_t)>& body);

// Runs body(id) for id in [0, threads), each on its own thread at the same time.
inline void parallel_team(unsigned threads, const std::function<void(std::size_t)>& body) {
    parallel_for(threads, threads, body);
}

// Runs side() on one of the workers of a run on `threads` threads while the caller runs main(),
// and returns when both are done. main may run parallel_for on at most threads − 1 threads:
// the worker busy with side() takes no part in them. side() must not call parallel_for. On one
// thread, main() runs after side().
void run_beside(unsigned threads, const std::function<void()>& side,
                const std::function<void()>& main);

// While one of these lives, the workers that a run on `threads` threads uses are woken at once
// and wait between phases without sleeping: for the span of a solve.
class KeepWorkersAwake {
public:
    explicit KeepWorkersAwake(unsigned threads);
    ~KeepWorkersAwake();
    KeepWorkersAwake(const KeepWorkersAwake&) = delete;
    KeepWorkersAwake& operator=(const KeepWorkersAwake&) = delete;

private:
    unsigned helpers_;
};

// A count of tasks still to finish that later tasks of the same parallel_for wait on. Tasks
// are handed out in increasing order, so a task that waits only for earlier ones always sees
// them finish: each is done or running on a thread of its own. Spins, and sleeps only when
// the wait is long.
class Countdown {
public:
    explicit Countdown(unsigned count = 0) : left_(count) {}
    void reset(unsigned count) { left_.store(count, std::memory_order_relaxed); }
    void arrive();
    void wait() const;

private:
    std::atomic<unsigned> left_;
};

// Waits until word holds at least `value`, which another thread of the same phase is about to
// store: spins, and yields when the wait is long.
void wait_at_least(const std::atomic<std::size_t>& word, std::size_t value);

// A barrier for a team that waits microseconds at a time: spins, and sleeps only when a
// member is late.
class SpinBarrier {
public:
    explicit SpinBarrier(unsigned count) : count_(count) {}
    void wait();

private:
    // The members spin on phase_ while the others arrive: apart, an arrival does not take the
    // spinners' line from them.
    const unsigned count_;
    alignas(64) std::atomic<unsigned> arrived_{0};
    alignas(64) std::atomic<unsigned> phase_{0};
};

} // namespace solver::detail
