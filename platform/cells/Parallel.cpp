#include "cells/Parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

void ForEachPiece(std::size_t count, const std::function<void(std::size_t)>& piece,
                  unsigned threads) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    if (count <= 1 || threads <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            piece(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex lock;
    std::exception_ptr failure;
    const auto run = [&]() noexcept {
        while (!failed.load(std::memory_order_relaxed)) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) return;
            try {
                piece(i);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(lock);
                if (!failure) failure = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
            }
        }
    };
    {
        std::vector<std::jthread> pool;
        const std::size_t helpers = std::min<std::size_t>(threads, count) - 1;
        try {
            pool.reserve(helpers);
            for (std::size_t t = 0; t < helpers; ++t)
                pool.emplace_back(run);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones running, and this one, do all the pieces.
        } catch (...) {
            failed.store(true, std::memory_order_relaxed);
            throw; // the pool's threads are joined on the way out
        }
        run();
    }
    if (failure) std::rethrow_exception(failure);
}

} // namespace platform
