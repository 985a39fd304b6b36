#pragma once

#include "core/sync/Clock.h"

namespace test {

/// Long enough for the busiest machine. A test that passes never waits for it.
constexpr std::chrono::milliseconds kPatience = 60s;

/// For a change that raises no event. False when patience runs out.
template <typename Predicate>
[[nodiscard]] bool eventually(Predicate holds)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Sleep(5);
    }
    return true;
}

} // namespace test
