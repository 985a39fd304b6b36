#pragma once

#include "core/sync/Event.h"
#include "core/sync/NamedLock.h"

#include <cstdint>
#include <functional>

/// Whether work goes on, waits for the user, or was cancelled. Any thread may use it, and several may wait at once.
///
/// Neither answer of the user can be lost: a cancel holds until reset(), and a wait begins before it is announced, so
/// even a resume from within the announcement ends it.
class RunState {
public:
    /// Forgets a cancel. Call it only while nobody waits.
    void reset() noexcept;

    void cancel() noexcept;

    /// Ends the waits that have begun. It does not undo a cancel, and is not kept for a later wait.
    void resume() noexcept;

    bool isCancelled() const noexcept { return cancelled_.isSet(); }

    /// Signalled from a cancel until reset(): for Clock::pause, and as the sleep of a poll.
    const Event& cancelEvent() const noexcept { return cancelled_; }

    /// Calls `announce`, with no lock held, and waits without limit. True after a resume and false after a cancel.
    /// When the cancel came first, nothing is announced.
    [[nodiscard]] bool waitForUser(const std::function<void()>& announce);

private:
    NamedLock lock_{L"RunState"};
    Condition answered_;
    std::uint64_t resumes_ = 0;
    Event cancelled_{Event::Reset::Manual};
};
