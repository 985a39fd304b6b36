#include "workflow/progress/ProgressReporter.h"

#include "core/Exceptions.h"
#include "core/log/LogChannel.h"
#include "core/text/Strings.h"
#include "platform/system/ComApartment.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"ProgressManager"};

} // namespace

ProgressReporter::ProgressReporter(ProgressAudience audience, std::function<void(Status)> onCallbackFailure)
    : audience_(std::move(audience)), onCallbackFailure_(std::move(onCallbackFailure))
{
}

ProgressReporter::~ProgressReporter()
{
    const NamedLockGuard guard(lock_);
    closed_ = true;
    changed_.notifyAll();
}

void ProgressReporter::start()
{
    thread_ = startThread([this] { progressThread(); });
    if (!thread_) {
        kLog.fatal(L"Error in strarting manager threads");
        throw JV::CException(Status::ThreadStartFailed);
    }
}

void ProgressReporter::send(ProgressReport report)
{
    const NamedLockGuard guard(lock_);
    queue_.push_back(std::move(report));
    changed_.notifyAll();
}

void ProgressReporter::sendFinal(ProgressReport report) noexcept
{
    const NamedLockGuard guard(lock_);
    final_ = std::move(report);
    closed_ = true;
    changed_.notifyAll();
}

void ProgressReporter::withdraw(std::uint32_t states) noexcept
{
    const NamedLockGuard guard(lock_);
    std::erase_if(queue_, [states](const ProgressReport& report) { return (report.info.state & states) != 0; });
    changed_.notifyAll();
}

void ProgressReporter::waitUntilDelivered()
{
    const NamedLockGuard guard(lock_);
    changed_.wait(lock_, [this] { return queue_.empty() && !delivering_; });
}

void ProgressReporter::progressThread()
{
    const ComApartment apartment;
    while (const auto report = takeNext())
        deliver(*report);

    if (final_) {
        deliver(*final_);
        audience_.onRunEnded();
    }
}

/// Empty once the reporter is closed and its queue has run dry.
std::optional<ProgressReport> ProgressReporter::takeNext()
{
    const NamedLockGuard guard(lock_);
    delivering_ = false;
    changed_.notifyAll();
    changed_.wait(lock_, [this] { return !queue_.empty() || closed_; });
    if (queue_.empty())
        return std::nullopt;

    delivering_ = true;
    ProgressReport report = std::move(queue_.front());
    queue_.pop_front();
    return report;
}

void ProgressReporter::deliver(const ProgressReport& report)
{
    try {
        const FelkoProgressInfo record = report.view();
        if (audience_.callback)
            audience_.callback(&record);
    } catch (const JV::CException& failure) {
        kLog.fatal(L"Fatal error (Code : %d) occurred.", failure.code());
        onCallbackFailure_(failure.code());
    } catch (const std::exception& failure) {
        kLog.fatal(L"Unhandled fatal error '%s' occurred.", fromUTF8String(failure.what()));
        onCallbackFailure_(Status::Unexpected);
    } catch (...) {
        kLog.fatal(L"Unhandled fatal error occurred.");
        onCallbackFailure_(Status::Unexpected);
    }
}
