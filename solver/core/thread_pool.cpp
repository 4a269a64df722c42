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

    void run(unsigned threads, std::size_t count, const std::function<void(std::size_t)>& body) {
        std::lock_guard<std::mutex> lock(run_mutex_);
        const unsigned helpers = start_workers(threads);
        body_ = &body;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        pending_.store(helpers, std::memory_order_relaxed);
        // The helper count travels in the generation word, so a late waker cannot pair one
        // phase's count with another phase's work.
        const std::uint64_t g = generation_.load(std::memory_order_relaxed);
        generation_.store(((g >> 16) + 1) << 16 | helpers, std::memory_order_release);
        generation_.notify_all();
        take_tasks();
        for (unsigned spin = 0; spin < 4096 && pending_.load(std::memory_order_acquire) != 0;
             ++spin)
            SOLVER_PAUSE();
        for (unsigned left; (left = pending_.load(std::memory_order_acquire)) != 0;)
            pending_.wait(left, std::memory_order_acquire);
        body_ = nullptr;
    }

private:
    unsigned start_workers(unsigned threads) {
        const unsigned helpers = threads - 1 < 0xffff ? threads - 1 : 0xffff;
        while (workers_.size() < helpers) {
            const unsigned id = static_cast<unsigned>(workers_.size());
            workers_.emplace_back([this, id] { work(id); });
        }
        return helpers;
    }

    void take_tasks() {
        for (;;) {
            const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
            if (i >= count_) return;
            (*body_)(i);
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
            if (id < (g & 0xffff)) {
                take_tasks();
                if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_all();
            }
        }
    }

    std::mutex run_mutex_;
    std::vector<std::thread> workers_;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> next_{0};
    std::atomic<unsigned> pending_{0};
    const std::function<void(std::size_t)>* body_ = nullptr;
    std::size_t count_ = 0;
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
    for (unsigned spin = 0; spin < 4096; ++spin) {
        if (phase_.load(std::memory_order_acquire) != phase) return;
        SOLVER_PAUSE();
    }
    while (phase_.load(std::memory_order_acquire) == phase)
        phase_.wait(phase, std::memory_order_acquire);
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

} // namespace solver::detail
