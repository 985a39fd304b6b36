#pragma once

#include "core/sync/Event.h"
#include "core/sync/NamedLock.h"
#include "core/sync/Thread.h"
#include "download/package/PDMInputStruct.h"
#include "download/package/PDMStatusBoard.h"
#include "download/zip/ArchiveEntryNames.h"

#include <chrono>
#include <memory>
#include <string>

namespace zerva::PackageDownloadManager {

class PDMWorkflowManager;

enum class PDMResult : std::int32_t {
    Success = 0,
    Failed = -1,
    BadRequest = -10,
    NotInitialised = -40,
    AlreadyRunning = 30,
};

/// One download, of a single file or of a package archive, on a thread of its own.
///
///     const auto download = PackageDownloadManager::create();
///     download->init(request);
///     download->startWorkflow();
///     while (download->waitForChange(PDMStatus::Running, 300ms).status == PDMStatus::Running) ...
///
/// Any thread may call any operation, and after close() the download counts as not initialised. What goes wrong in the
/// workflow arrives only through the status block.
class PDMInstance {
public:
    PDMInstance();
    PDMInstance(const PDMInstance&) = delete;
    PDMInstance& operator=(const PDMInstance&) = delete;
    ~PDMInstance();

    PDMResult init(const PDMInputStruct& request);

    /// After a failure or a cancel the workflow goes on at the step where it stopped.
    PDMResult startWorkflow();

    /// Failed unless it is running.
    PDMResult pause();

    /// Failed unless it is paused, by the caller or by an error. Clears the error record.
    PDMResult resume();

    /// Does not wait for a silent server. Partial files stay, for a later download to resume.
    PDMResult cancel();

    /// Cancels, and waits until no thread and no open file is left. The destructor does the same.
    void close() noexcept;

    /// They take effect at the next resume().
    void setProxyCredentials(const std::wstring& user, const std::wstring& password);

    /// These three never wait for the workflow's current step.
    PDMStatusBlock statusBlock() const { return board_.read(); }

    /// Answers as soon as the status is not `seen`, and after `timeout` at the latest.
    PDMStatusBlock waitForChange(PDMStatus seen, std::chrono::milliseconds timeout)
    {
        return board_.waitForChange(seen, timeout);
    }

    /// Ends the current waitForChange(), or else the next one.
    void interruptWait() { board_.interruptWait(); }

    /// What the overlapped extraction unpacked. Complete once the status is CompleteAndExtracted.
    ArchiveEntryNames extractedEntries() const;

private:
    PDMResult checkStartable();
    void setRunning();
    void runWorkflowThread();

    PDMStatusBoard board_;
    Event wake_;

    /// Lets one caller at a time start or join the thread, which needs the instance lock in order to end.
    NamedLock threadLock_{L"PDMInstance::thread"};

    /// Held for each operation and each step of the workflow, requests to the server included.
    NamedLock lock_{L"PDMInstance"};
    bool initialised_ = false;
    std::unique_ptr<PDMWorkflowManager> workflow_;
    Thread thread_;
};

inline std::unique_ptr<PDMInstance> create()
{
    return std::make_unique<PDMInstance>();
}

} // namespace zerva::PackageDownloadManager

namespace PackageDownloadManager = zerva::PackageDownloadManager;
