#pragma once

#include "download/engine/DownloadGlobalData.h"
#include "download/engine/http/HttpDownloader.h"
#include "download/engine/jobs/BaseJob.h"
#include "download/engine/jobs/Segment.h"

#include <optional>
#include <span>

/// Fetches bytes into segments and hands them to the serializer. It stores its errors in the download, where only the
/// monitor decides what follows from them.
class DownloadJob : public BaseJob {
public:
    JobResult execute(std::uint32_t threadNumber, const Event& interrupted) final;

protected:
    /// What lasts for one call of execute().
    struct Run {
        HttpDownloader http;
        ThreadStats& stats;
        const Event& interrupted;
        DownloadError error;
    };

    DownloadJob(DownloadGlobalData& download, std::uint32_t segmentIndex) noexcept;

    /// True when all has been handed over.
    virtual bool downloadAllPendingBytes(Run& run) = 0;

    /// Forgets what has arrived, so that the next run begins at the first byte.
    virtual void reset() noexcept {}

    DownloadGlobalData& download() const noexcept { return download_; }
    bool isFastMode() const noexcept { return download_.settings.preferences.useThornwhaleDownload; }

    /// False when the job must end. In the normal mode it lets other traffic through first.
    bool mayRead(const Run& run) const;

    bool validateSegment(const Segment& segment);

    /// Tells the retry policy that data flows, unless an earlier run had got as far. A server that fails at the same
    /// place each time would otherwise be tried for ever.
    void noteProgress(std::uint64_t position);

    /// Stores the error, unless it only comes from the job's being interrupted. Always false.
    bool fail(Run& run, const DownloadError& error);
    bool failAsCutShort(Run& run, std::uint64_t received, std::uint64_t expected);

private:
    JobResult resultOfUnfinishedRun(const DownloadError& error);

    DownloadGlobalData& download_;
    std::uint64_t furthestPosition_ = 0;
};
