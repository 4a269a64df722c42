#include "thread_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SOLVER_PAUSE() _mm_pause()
#else
#define SOLVER_PAUSE() std::this_thread::yield()
#endif

namespace solver::detail {
namespace {

// Waits until ready(): a short spin, then `idle` between looks, once the wait is long. A wait
// of microseconds costs no sleeper's wake-up.
template <class Ready, class Idle> void spin_then(Ready ready, Idle idle) {
    for (unsigned spin = 0; spin < 4096; ++spin) {
        if (ready()) return;
        SOLVER_PAUSE();
    }
    while (!ready())
        idle();
}

// Workers with an id below this yield between phases instead of sleeping.
std::atomic<unsigned> awake_helpers{0};
std::mutex awake_mutex;
std::vector<unsigned> awake_requests; // one entry per live KeepWorkersAwake

class Pool {
public:
    ~Pool() {
        stop_.store(true);
        generation_.fetch_add(1 << 16);
        generation_.notify_all();
        for (auto& t : workers_)
            t.join();
    }

    // Starts the first `threads` - 1 workers if they are not running, and wakes those that
    // sleep, without work: they then wait for phases as awake_helpers says.
    void wake(unsigned threads) {
        std::lock_guard<std::mutex> lock(run_mutex_);
        start_workers(threads);
        const std::uint64_t g = generation_.load(std::memory_order_relaxed);
        generation_.store(((g >> 16) + 1) << 16, std::memory_order_release);
        generation_.notify_all();
    }

    // Runs tasks [0, count) of body with up to `threads` - 1 workers, and returns once every
    // task has finished. A worker that comes late, after every task was taken, is not waited
    // for: with the cores shared, one that has lost its core would hold up every phase.
    void run(unsigned threads, std::size_t count, const std::function<void(std::size_t)>& body) {
        std::lock_guard<std::mutex> lock(run_mutex_);
        const unsigned helpers = start_workers(threads);
        // Phases of at most kMaxTasks tasks, one after the other.
        for (std::size_t base = 0; base < count; base += kMaxTasks) {
            const std::size_t part = count - base < kMaxTasks ? count - base : kMaxTasks;
            const std::function<void(std::size_t)> shifted = [&](std::size_t i) { body(base + i); };
            run_phase(helpers, part, base == 0 && part == count ? body : shifted);
        }
    }

    // side() on worker threads − 2, which the phases of threads − 1 threads leave out; the
    // generation word wakes it like a phase without tasks.
    void run_beside(unsigned threads, const std::function<void()>& side,
                    const std::function<void()>& main) {
        // One side task at a time: its slot and its worker are the pool's only ones.
        std::lock_guard<std::mutex> beside(beside_mutex_);
        {
            std::lock_guard<std::mutex> lock(run_mutex_);
            start_workers(threads);
            side_done_.store(false, std::memory_order_relaxed);
            side_worker_.store(threads - 2, std::memory_order_relaxed);
            side_.store(&side, std::memory_order_release);
            const std::uint64_t g = generation_.load(std::memory_order_relaxed);
            generation_.store(((g >> 16) + 1) << 16, std::memory_order_release);
            generation_.notify_all();
        }
        // side() reads what main's caller owns: wait for it whichever way main() ends.
        struct WaitForSide {
            std::atomic<bool>& done;
            ~WaitForSide() {
                spin_then([&] { return done.load(std::memory_order_acquire); },
                          [&] { done.wait(false, std::memory_order_acquire); });
            }
        } wait{side_done_};
        main();
    }

private:
    // The task word: the phase number, the phase's task count and the next task to take, in
    // one atomic, so that a worker's claim names the phase it belongs to. A claim of a task
    // that exists keeps its phase from finishing until the task has run, so the phase's slot
    // (its body and its count of finished tasks) cannot be reused under the worker.
    static constexpr unsigned kIndexBits = 20, kPhaseShift = 2 * kIndexBits;
    static constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kIndexBits) - 1;
    // Room above the count for the claims that find no task left, at most one per thread.
    static constexpr std::size_t kMaxTasks = kIndexMask - 0xffff;
    static constexpr std::size_t kSlots = 4;

    void run_phase(unsigned helpers, std::size_t count,
                   const std::function<void(std::size_t)>& body) {
        const std::uint64_t phase = ++phase_;
        const std::size_t slot = phase % kSlots;
        bodies_[slot].store(&body, std::memory_order_relaxed);
        done_[slot].store(0, std::memory_order_relaxed);
        tasks_.store(phase << kPhaseShift | std::uint64_t(count) << kIndexBits,
                     std::memory_order_release);
        // The helper count travels in the generation word: the workers past it stay out.
        const std::uint64_t g = generation_.load(std::memory_order_relaxed);
        generation_.store(((g >> 16) + 1) << 16 | helpers, std::memory_order_release);
        generation_.notify_all();
        take_tasks();
        const auto finished = static_cast<std::uint32_t>(count);
        spin_then([&] { return done_[slot].load(std::memory_order_acquire) == finished; },
                  [&] {
                      const std::uint32_t d = done_[slot].load(std::memory_order_acquire);
                      if (d != finished) done_[slot].wait(d, std::memory_order_acquire);
                  });
    }

    unsigned start_workers(unsigned threads) {
        const unsigned helpers = threads - 1 < 0xffff ? threads - 1 : 0xffff;
        while (workers_.size() < helpers) {
            const unsigned id = static_cast<unsigned>(workers_.size());
            workers_.emplace_back([this, id] { work(id); });
        }
        return helpers;
    }

    // Takes tasks of the current phase until none is left.
    void take_tasks() {
        for (;;) {
            const std::uint64_t claim = tasks_.fetch_add(1, std::memory_order_acq_rel);
            const std::uint64_t phase = claim >> kPhaseShift;
            const std::uint64_t count = claim >> kIndexBits & kIndexMask;
            const std::uint64_t i = claim & kIndexMask;
            if (i >= count) return;
            const std::size_t slot = phase % kSlots;
            (*bodies_[slot].load(std::memory_order_relaxed))(i);
            if (done_[slot].fetch_add(1, std::memory_order_acq_rel) + 1 == count)
                done_[slot].notify_all();
        }
    }

    void work(unsigned id) {
        std::uint64_t seen = 0;
        for (;;) {
            // Phases follow each other closely: spin a little before sleeping.
            std::uint64_t g = generation_.load(std::memory_order_acquire);
            for (int spin = 0; g == seen && spin < 4096; ++spin) {
                SOLVER_PAUSE();
                g = generation_.load(std::memory_order_acquire);
            }
            // Inside a solve the gaps between phases can outlast the spin, and waking a sleeper
            // costs more than the gap (here about 100 µs); yielding instead keeps the core free
            // for anyone else.
            while (g == seen && id < awake_helpers.load(std::memory_order_relaxed)) {
                std::this_thread::yield();
                g = generation_.load(std::memory_order_acquire);
            }
            while (g == seen) {
                generation_.wait(seen, std::memory_order_acquire);
                g = generation_.load(std::memory_order_acquire);
            }
            seen = g;
            if (stop_.load()) return;
            // The side task waits for its worker: any generation from the one that announced it
            // on shows it (each is published after it).
            if (side_.load(std::memory_order_acquire) &&
                id == side_worker_.load(std::memory_order_relaxed))
                if (const auto* side = side_.exchange(nullptr, std::memory_order_acq_rel)) {
                    (*side)();
                    side_done_.store(true, std::memory_order_release);
                    side_done_.notify_all();
                }
            if (id < (g & 0xffff)) take_tasks();
        }
    }

    std::mutex run_mutex_;
    std::mutex beside_mutex_;
    std::vector<std::thread> workers_;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> tasks_{0};
    std::uint64_t phase_ = 0; // under run_mutex_
    std::atomic<const std::function<void(std::size_t)>*> bodies_[kSlots] = {};
    std::atomic<std::uint32_t> done_[kSlots] = {};
    std::atomic<const std::function<void()>*> side_{nullptr};
    std::atomic<unsigned> side_worker_{0};
    std::atomic<bool> side_done_{false};
};

Pool& pool() {
    static Pool instance;
    return instance;
}

} // namespace

namespace {
void publish_awake_helpers() {
    unsigned most = 0;
    for (unsigned h : awake_requests)
        most = std::max(most, h);
    awake_helpers.store(most, std::memory_order_relaxed);
}
} // namespace

// A run on one thread has no workers to keep awake: it takes no lock.
KeepWorkersAwake::KeepWorkersAwake(unsigned threads) : helpers_(threads > 1 ? threads - 1 : 0) {
    if (helpers_ == 0) return;
    {
        std::lock_guard<std::mutex> lock(awake_mutex);
        awake_requests.push_back(helpers_);
        publish_awake_helpers();
    }
    pool().wake(threads);
}
KeepWorkersAwake::~KeepWorkersAwake() {
    if (helpers_ == 0) return;
    std::lock_guard<std::mutex> lock(awake_mutex);
    awake_requests.erase(std::find(awake_requests.begin(), awake_requests.end(), helpers_));
    publish_awake_helpers();
}

void SpinBarrier::wait() {
    const unsigned phase = phase_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == count_) {
        arrived_.store(0, std::memory_order_relaxed);
        phase_.store(phase + 1, std::memory_order_release);
        phase_.notify_all();
        return;
    }
    // A member that lost its core holds everyone up: after a short spin, sleep, leaving the
    // cores to whoever needs them.
    spin_then([&] { return phase_.load(std::memory_order_acquire) != phase; },
              [&] { phase_.wait(phase, std::memory_order_acquire); });
}

void Countdown::arrive() {
    left_.fetch_sub(1, std::memory_order_acq_rel);
}

void Countdown::wait() const {
    // The tasks waited for are running: a sleeper's wake-up would cost more than their rest.
    spin_then([&] { return left_.load(std::memory_order_acquire) == 0; },
              [] { std::this_thread::yield(); });
}

void wait_at_least(const std::atomic<std::size_t>& word, std::size_t value) {
    spin_then([&] { return word.load(std::memory_order_acquire) >= value; },
              [] { std::this_thread::yield(); });
}

unsigned hardware_threads() {
    const unsigned h = std::thread::hardware_concurrency();
    return h == 0 ? 1 : h;
}

void parallel_for(unsigned threads, std::size_t count,
                  const std::function<void(std::size_t)>& body) {
    if (threads <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            body(i);
        return;
    }
    if (threads > count) threads = static_cast<unsigned>(count);
    pool().run(threads, count, body);
}

void run_beside(unsigned threads, const std::function<void()>& side,
                const std::function<void()>& main) {
    if (threads <= 1) {
        side();
        main();
        return;
    }
    pool().run_beside(threads, side, main);
}

} // namespace solver::detail
