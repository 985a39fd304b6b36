#pragma once

#include "download/engine/DLEErrorInfo.h"
#include "download/engine/DLEInputStruct.h"
#include "download/engine/IDleIntercept.h"
#include "download/engine/ZORLibraryReference.h"

#include <cstdint>
#include <memory>

enum class EngineResult : std::int32_t {
    Success = 0,
    NotRunning = 10,
    Running = 20,
    WrongState = 30,
    SetupFailed = -1,
    Failed = -2,
    NotInitialised = -4,
    FileChanged = -999,
};

/// Downloads one file over HTTP, in segments on several threads where the server allows it.
///
///     addDLEIntercept -> init -> [retrieveRemoteFileSize] -> start -> (pause -> [setPreferences] -> resume)* -> stop
///
/// Its owner makes one call at a time and holds no lock of the engine's; only interrupt() and lastError() may overlap
/// the others. The reason for a result other than success is in lastError(). The end of a started download reaches the
/// intercepts: as progress with EngineState::Complete, or as an error.
class FileDownloadManager {
public:
    /// Stops the download.
    virtual ~FileDownloadManager() = default;

    /// Before start(). The intercept must outlive the download.
    virtual void addDLEIntercept(IDleIntercept& intercept) = 0;

    virtual EngineResult init(const DLEInputStruct& input) = 0;

    /// Asks the server for the file's size and whether it serves ranges. Without this call, start() asks.
    virtual EngineResult retrieveRemoteFileSize() = 0;

    /// 0 before the server was asked, and when it did not tell.
    virtual std::uint64_t remoteFileSize() const = 0;

    /// Prepares the partial file, or checks what an earlier download left in it, and starts the threads.
    /// Events, even the last, may come before it returns.
    virtual EngineResult start() = 0;

    /// Returns once no thread works, without waiting for the server. A single stream will start over.
    virtual EngineResult pause() = 0;

    /// Goes on after pause() or a retryable error, if the server still has the same file.
    /// A download that has ended with an error gives EngineResult::Failed, not retryable.
    virtual EngineResult resume() = 0;

    /// Refused while the download runs.
    virtual EngineResult setPreferences(const DLEPreferences& preferences) = 0;

    /// Makes a call that waits for the server on another thread fail at once, and every later one until stop().
    /// A download that runs ends without an event. For an owner who cancels; stop() must follow.
    virtual void interrupt() noexcept = 0;

    /// Ends every thread, without waiting for the server, and leaves what a later download can resume from.
    /// No event follows it.
    virtual void stop() noexcept = 0;

    virtual DLEErrorInfo lastError() const = 0;
};

/// The reference must outlive the engine. Null when memory has run out.
std::unique_ptr<FileDownloadManager> createFileDownloader(const ZORLibraryReference& library) noexcept;
