#include "download/engine/DownloadGlobalData.h"

#include "download/engine/jobs/FileSerializerJob.h"
#include "download/engine/jobs/SegmentDownloadJob.h"
#include "download/engine/jobs/StreamDownloadJob.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kExpectationFailed = 417;

DLESegment payloadOf(const Segment& segment)
{
    return {segment.index, {segment.buffer.get(), segment.length}};
}

} // namespace

bool DownloadGlobalData::notifySegmentReceived(const Segment& segment) const
{
    return std::ranges::all_of(intercepts_,
                               [&](IDleIntercept* client) { return client->onSegmentReceived(payloadOf(segment)); });
}

bool DownloadGlobalData::notifySegmentWritten(const Segment& segment)
{
    const NamedLockGuard guard(interceptLock_);
    return std::ranges::all_of(intercepts_,
                               [&](IDleIntercept* client) { return client->onSegmentWritten(payloadOf(segment)); });
}

void DownloadGlobalData::notifyError(const DLEErrorInfo& error)
{
    const NamedLockGuard guard(interceptLock_);
    for (IDleIntercept* const client : intercepts_)
        client->onError(error);
}

void DownloadGlobalData::notifyProgress()
{
    const NamedLockGuard guard(interceptLock_);
    for (IDleIntercept* const client : intercepts_)
        client->onProgress({bytesOnDisk, engineState});
}

void DownloadGlobalData::createAndAddDownloadingJob(const Segment& segment, JobOptions options)
{
    std::unique_ptr<BaseJob> job;
    if (settings.isSingleStreamFileDownload)
        job = std::make_unique<StreamDownloadJob>(*this);
    else
        job = std::make_unique<SegmentDownloadJob>(*this, segment, options.bytesOnDisk);

    if (options.urgent)
        downloadingJobs.pushFront(std::move(job));
    else
        downloadingJobs.pushBack(std::move(job));
}

void DownloadGlobalData::createAndAddSerializationJob(const Segment& segment, std::uint32_t begin, std::uint32_t end)
{
    serializationJobs.pushBack(std::make_unique<FileSerializerJob>(*this, segment, begin, end));
}

void DownloadGlobalData::completePendingSegment() noexcept
{
    if (--pendingSegments == 0)
        wakeMonitor.set();
}

void DownloadGlobalData::addError(const DownloadError& error)
{
    const NamedLockGuard guard(errorLock_);
    errorStore_[error.type].push_back(error);
}

void DownloadGlobalData::addValidationError(std::uint32_t segmentIndex)
{
    addError({.type = DownloadErrorType::SegmentValidation, .code = kExpectationFailed, .segmentIndex = segmentIndex});
}

void DownloadGlobalData::noteDataFlows()
{
    if (clientSingleStream)
        return;
    const NamedLockGuard guard(errorLock_);
    retryPolicy_.forgetIntermittentErrors();
}

std::optional<DownloadGlobalData::ProcessedError> DownloadGlobalData::processErrors()
{
    const NamedLockGuard guard(errorLock_);
    if (errorStore_.empty())
        return std::nullopt;

    const auto lowest = errorStore_.extract(errorStore_.begin());
    DLEErrorInfo info;
    for (const DownloadError& error : lowest.mapped()) {
        info = retryPolicy_.classify(error);
        if (info.action == RecoveryAction::PauseForUser || info.action == RecoveryAction::Fatal)
            break;
    }
    return ProcessedError{lowest.key(), std::move(info)};
}

void DownloadGlobalData::dropErrors(DownloadErrorType type)
{
    const NamedLockGuard guard(errorLock_);
    errorStore_.erase(type);
}

DLEErrorInfo DownloadGlobalData::lastError() const
{
    const NamedLockGuard guard(errorLock_);
    return lastError_;
}

void DownloadGlobalData::setLastError(DLEErrorInfo error)
{
    const NamedLockGuard guard(errorLock_);
    lastError_ = std::move(error);
}

bool DownloadGlobalData::failWith(DLEErrorInfo error)
{
    setLastError(std::move(error));
    return false;
}

bool DownloadGlobalData::failWith(const DownloadError& error)
{
    const NamedLockGuard guard(errorLock_);
    return failWith(retryPolicy_.classify(error));
}

bool DownloadGlobalData::failWithFileError(const std::wstring& path)
{
    return failWith(classifyFileSystemError(GetLastError(), path));
}
