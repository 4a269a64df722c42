// The pool's side task: it runs on a thread of its own at the same time as the caller's work,
// which keeps its phases on the other threads, and it is waited for however that work ends;
// and the wait for another thread's number.

#include "thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using solver::detail::parallel_for;
using solver::detail::run_beside;

// Waits until `flag` is set, for at most ten seconds; tells whether it was.
bool wait_for(const std::atomic<bool>& flag) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

// The side task holds its thread until the caller's phases are over: they must run without it,
// on the caller and the other workers, each of their tasks once.
TEST(RunBeside, SideRunsAlongsideTheCallersPhases) {
    for (unsigned threads : {2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        std::atomic<bool> main_done{false}, side_saw_main{false};
        std::thread::id side_thread;
        std::mutex seen_mutex;
        std::set<std::thread::id> phase_threads;
        std::vector<std::atomic<int>> runs(500);
        run_beside(
            threads,
            [&] {
                side_thread = std::this_thread::get_id();
                side_saw_main = wait_for(main_done);
            },
            [&] {
                for (int phase = 0; phase < 20; ++phase)
                    parallel_for(threads - 1, runs.size(), [&](std::size_t i) {
                        runs[i].fetch_add(1);
                        std::lock_guard<std::mutex> lock(seen_mutex);
                        phase_threads.insert(std::this_thread::get_id());
                    });
                main_done = true;
            });
        EXPECT_TRUE(side_saw_main);
        EXPECT_NE(side_thread, std::this_thread::get_id());
        EXPECT_EQ(phase_threads.count(side_thread), 0u);
        for (const auto& r : runs)
            EXPECT_EQ(r.load(), 20);
    }
}

// On one thread there is no one beside: side first, then the caller's work, both on the caller.
TEST(RunBeside, OneThreadRunsBothInTurn) {
    std::vector<int> order;
    std::thread::id side_thread;
    run_beside(
        1,
        [&] {
            order.push_back(1);
            side_thread = std::this_thread::get_id();
        },
        [&] { order.push_back(2); });
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(side_thread, std::this_thread::get_id());
}

// The caller's work may throw: run_beside still returns only once the side task is done with
// what it reads, and the pool runs side tasks and phases as before afterwards.
TEST(RunBeside, WaitsForTheSideWhenTheCallersWorkThrows) {
    std::atomic<bool> thrown{false}, side_finished{false};
    EXPECT_THROW(run_beside(
                     4,
                     [&] {
                         wait_for(thrown);
                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                         side_finished = true;
                     },
                     [&] {
                         thrown = true;
                         throw std::runtime_error("out of memory");
                     }),
                 std::runtime_error);
    EXPECT_TRUE(side_finished);
    std::atomic<int> sum{0};
    run_beside(
        4, [&] { sum += 100; },
        [&] { parallel_for(3, 10, [&](std::size_t i) { sum += int(i); }); });
    EXPECT_EQ(sum.load(), 145);
}

// Side tasks of several callers at once each run once and are each waited for.
TEST(RunBeside, CallersAtOnceEachGetTheirSide) {
    std::vector<std::thread> callers;
    std::atomic<int> sides{0}, failures{0};
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&] {
            for (int round = 0; round < 25; ++round) {
                std::atomic<bool> side_ran{false};
                run_beside(
                    3, [&] { side_ran = true; }, [&] { parallel_for(2, 8, [](std::size_t) {}); });
                if (!side_ran) failures.fetch_add(1);
                sides.fetch_add(1);
            }
        });
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(sides.load(), 100);
    EXPECT_EQ(failures.load(), 0);
}

// The panel team's members wait on each other's numbered offers: a wait for a number returns
// once the word holds that number or any later one (the word may pass it before the waiter
// looks), and then sees what the other thread wrote before storing it.
TEST(WaitAtLeast, ReturnsAtOrPastTheNumberAndSeesTheWritesBeforeIt) {
    constexpr std::size_t kRounds = 2000;
    std::vector<std::size_t> written(kRounds + 1, 0);
    std::atomic<std::size_t> word{0}, seen{0};
    std::vector<std::size_t> read(kRounds + 1, 0);
    std::thread writer([&] {
        for (std::size_t i = 1; i <= kRounds; ++i) {
            written[i] = 3 * i;
            // Every other round past the number the reader waits for.
            word.store(i % 2 ? 2 * i : 2 * i - 1, std::memory_order_release);
            solver::detail::wait_at_least(seen, i);
        }
    });
    for (std::size_t i = 1; i <= kRounds; ++i) {
        solver::detail::wait_at_least(word, 2 * i - 1);
        read[i] = written[i];
        seen.store(i, std::memory_order_release);
    }
    writer.join();
    for (std::size_t i = 1; i <= kRounds; ++i)
        ASSERT_EQ(read[i], 3 * i) << "round " << i;
}

} // namespace
