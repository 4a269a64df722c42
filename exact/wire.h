#pragma once
// The bytes between Solve and its helper process: the system and the options the work uses one
// way, the answer the other. Both ends are built from the same sources, so the format has no
// version; a reader checks every count against the bytes left and throws Malformed.

#include "exact/system.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace exact::wire {

struct Malformed {};

// The helper program's exit codes besides 0.
inline constexpr int kOutOfMemoryExit = 71;
inline constexpr int kFailedExit = 72;

// What the helper needs besides the system (the rest of Options stays with the caller).
struct Work {
    std::size_t memoryBudget = 0;
    bool determinant = false;
    std::size_t maxDependences = 64;
};

std::string EncodeRequest(const System& system, const Options& options);
void DecodeRequest(std::string_view bytes, System& system, Work& work);

std::string EncodeAnswer(const Answer& answer);
Answer DecodeAnswer(std::string_view bytes);

} // namespace exact::wire
