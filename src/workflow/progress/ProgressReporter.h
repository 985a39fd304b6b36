#pragma once

#include "core/Status.h"
#include "core/sync/NamedLock.h"
#include "core/sync/Thread.h"
#include "workflow/progress/ProgressReport.h"

#include <deque>
#include <functional>
#include <optional>

/// Whom a run reports to. Both are called on the progress thread, with no lock held.
struct ProgressAudience {
    FelkoProgressCallback callback = nullptr;
    std::function<void()> onRunEnded{}; ///< After the callback has returned from the final record.
};

/// The progress thread of one run: it hands reports to the client in their order, so that nobody else waits for the
/// client. Any thread may call.
class ProgressReporter {
public:
    /// `onCallbackFailure` learns of an exception that left the callback.
    ProgressReporter(ProgressAudience audience, std::function<void(Status)> onCallbackFailure);

    /// Delivers what was sent.
    ~ProgressReporter();

    /// Throws Status::ThreadStartFailed.
    void start();

    void send(ProgressReport report);

    /// Nothing may be sent after it.
    void sendFinal(ProgressReport report) noexcept;

    /// Withdraws the reports in these states that the client has not seen yet.
    void withdraw(std::uint32_t states) noexcept;

    /// Returns when the callback has returned from all that was sent.
    void waitUntilDelivered();

    bool isProgressThread() const noexcept { return thread_.isCurrent(); }

private:
    void progressThread();
    std::optional<ProgressReport> takeNext();
    void deliver(const ProgressReport& report);

    const ProgressAudience audience_;
    const std::function<void(Status)> onCallbackFailure_;

    NamedLock lock_{L"ProgressReporter"};
    Condition changed_;
    std::deque<ProgressReport> queue_;
    bool delivering_ = false;
    bool closed_ = false;
    std::optional<ProgressReport> final_; ///< Apart from the queue, so that sending it needs no memory.

    Thread thread_;
};
