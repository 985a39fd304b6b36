#pragma once

#include "core/sync/Event.h"
#include "core/sync/Thread.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

/// Runs `routine` on a thread that can be left behind (startAbandonableThread), and waits until it ends, `limit` has
/// passed, or `stop` is set. False when it did not end in time, or no thread could be started.
bool runAbandonably(std::chrono::milliseconds limit, std::function<void()> routine,
                    const Event* stop = nullptr) noexcept;

/// For a system call that may never answer: the answer of `routine` when it comes within `limit` and before `stop`,
/// else nothing. A routine that is left behind keeps its answer to itself, so it must own all that it uses.
template <typename Result>
std::optional<Result> callAbandonably(std::chrono::milliseconds limit, std::function<Result()> routine,
                                      const Event* stop = nullptr)
{
    const auto answer = std::make_shared<std::optional<Result>>();
    if (!runAbandonably(
            limit, [answer, routine = std::move(routine)] { *answer = routine(); }, stop))
        return std::nullopt;
    return std::move(*answer);
}
