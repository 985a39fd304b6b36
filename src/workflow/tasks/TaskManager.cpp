#include "workflow/tasks/TaskManager.h"

#include "core/Exceptions.h"
#include "core/text/Strings.h"
#include "platform/system/ComApartment.h"

namespace JV {
namespace {

constexpr LogChannel kLog{L"Felko", L"TaskManager"};

const wchar_t* nameOf(TaskKind kind) noexcept
{
    switch (kind) {
    case TaskKind::Install:
        return L"INSTALL";
    case TaskKind::Download:
        return L"DOWNLOAD";
    case TaskKind::Extract:
        return L"EXTRACT";
    case TaskKind::Uninstall:
        return L"UN-INSTALL";
    case TaskKind::Repair:
        return L"REPAIR";
    case TaskKind::Rollback:
        return L"ROLLBACK";
    default:
        return L"Unknown";
    }
}

} // namespace

void TaskManager::start()
{
    if (!worker_)
        worker_ = startThread([this] { workerThread(); });
    if (!worker_)
        throw CException(Status::ThreadStartFailed);
}

void TaskManager::enqueue(const QueuedTask& task)
{
    const NamedLockGuard guard(lock_);
    queue_.push_back(task);
    changed_.notifyAll();
}

void TaskManager::stopAndJoin() noexcept
{
    {
        const NamedLockGuard guard(lock_);
        stopping_ = true;
        changed_.notifyAll();
    }
    wake();
    worker_.join();

    const NamedLockGuard guard(lock_);
    queue_.clear();
    stopping_ = false;
}

void TaskManager::workerThread()
{
    const ComApartment apartment;
    while (auto queued = takeNext())
        runToItsEnd(*queued);
}

std::optional<QueuedTask> TaskManager::takeNext()
{
    const NamedLockGuard guard(lock_);
    changed_.wait(lock_, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_ || environment_.state.isCancelled())
        return std::nullopt;

    const QueuedTask next = queue_.front();
    queue_.pop_front();
    return next;
}

void TaskManager::runToItsEnd(QueuedTask& queued)
{
    while (!environment_.state.isCancelled()) {
        RunningTask task(queued, environment_);
        try {
            return run(task);
        } catch (const RException&) {
            continue;
        } catch (const EException&) {
            // A stop that nobody has asked for must not leave the run waiting for this task.
            if (!environment_.state.isCancelled())
                task.fail(Status::Unexpected);
        } catch (const CException& failure) {
            kLog.fatal(L"Unhandled fatal error (Code : %d) occurred.", failure.code());
            task.fail(failure.code());
        } catch (const std::exception& failure) {
            kLog.fatal(L"Unhandled fatal error '%s' occurred.", fromUTF8String(failure.what()));
            task.fail(Status::Unexpected);
        } catch (...) {
            kLog.fatal(L"Unhandled fatal error occurred.");
            task.fail(Status::Unexpected);
        }
    }
}

void TaskManager::run(RunningTask& task)
{
    PackageInfo& package = task.package();
    kLog.info(L"Starting '%s' task for Package %s ", nameOf(task.kind()), package.getDisplayText());
    task.reportProgress(0);

    execute(task);

    const std::chrono::seconds duration = task.elapsed();
    package.setTaskDuration(task.kind(), duration);
    kLog.info(L"Completed '%s' task for Package %s, Time taken '%ld' sec ", nameOf(task.kind()),
              package.getDisplayText(), duration.count());
}

} // namespace JV
