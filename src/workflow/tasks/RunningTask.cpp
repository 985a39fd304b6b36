#include "workflow/tasks/RunningTask.h"

#include "catalogue/run/SoftDependency.h"
#include "core/Exceptions.h"

#include <algorithm>

namespace {

constexpr float kBytesPerKiB = 1024;

} // namespace

void RunningTask::stopIfCancelled() const
{
    if (state().isCancelled())
        throw JV::EException();
}

void RunningTask::perform(const TaskWording& wording, const std::function<void()>& work)
{
    if (wording.ignored && product().isSoftFailed()) {
        wording.log.info(*wording.ignored, package().getPackageName());
        return failSoftly(Status::Success);
    }

    try {
        work();
    } catch (const JV::CException& failure) {
        const Status code = failure.code();
        const bool isSoft =
            wording.ignored && product().isSoftDependency() && !FelkoHelperUtils::shouldHardFailSoftDependency(code);
        wording.log.log(isSoft ? LogLevel::Warn : LogLevel::Fatal, wording.failed, package().getDisplayText(), code);
        if (isSoft)
            return failSoftly(code);
        fail(code);
        throw JV::EException();
    }
    finish();
}

// The next task is queued before this one is reported: when the last extraction counts as done, every task that
// follows an extraction has its place in the install queue, and so old packages go before new ones come.
void RunningTask::finish()
{
    environment_.chains.enqueueNextTask(*queued_.owner);
    post(ProgressMessageType::TaskDone);
}

void RunningTask::failSoftly(Status code)
{
    product().setSoftFailed();
    environment_.chains.enqueueNextTask(*queued_.owner);
    post(ProgressMessageType::TaskSoftFailed, code, errorDetails_);
}

void RunningTask::fail(Status code)
{
    post(ProgressMessageType::TaskFailed, code, errorDetails_);
}

void RunningTask::reportProgress(std::uint64_t bytes)
{
    bytes_ = bytes;
    const std::uint64_t earlier = std::exchange(queued_.reportedBytes, std::max(bytes, queued_.reportedBytes));
    post(ProgressMessageType::TaskProgress, Status::Success, {}, queued_.reportedBytes - earlier);
}

bool RunningTask::waitForUser(Status code, const std::wstring& reason)
{
    return state().waitForUser([&] { post(ProgressMessageType::TaskWaiting, code, reason); });
}

std::chrono::seconds RunningTask::elapsed() const
{
    return std::chrono::floor<std::chrono::seconds>(Clock::current().now() - startTime_);
}

void RunningTask::post(ProgressMessageType type, Status code, std::wstring message, std::uint64_t bytes)
{
    const auto seconds = static_cast<float>(elapsed().count());
    progress().postMessage({
        .package = queued_.owner,
        .kind = kind(),
        .type = type,
        .code = code,
        .bytes = bytes,
        .rate = seconds > 0 ? static_cast<float>(bytes_) / kBytesPerKiB / seconds : 0,
        .message = std::move(message),
    });
}
