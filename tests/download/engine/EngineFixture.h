#pragma once

#include "core/sync/NamedLock.h"
#include "download/engine/FileDownloadManager.h"
#include "support/LoopbackServer.h"
#include "support/TestClock.h"
#include "support/TestFiles.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace test {

/// A client of the engine that notes every event, and validates segments against the bytes that it expects.
class EngineClient final : public IDleIntercept {
public:
    using SegmentTest = std::function<bool(const DLESegment&)>;

    /// Either may be empty, which accepts all.
    EngineClient(SegmentTest acceptReceived, SegmentTest acceptWritten);

    FileDownloadManager* operator->() const { return engine_.get(); }

    /// Takes the next error; nothing when the download completes first. Throws when neither comes.
    std::optional<DLEErrorInfo> awaitEnd();

    [[nodiscard]] bool awaitWritten(std::size_t segmentCount);
    std::set<std::uint32_t> written() const;
    DLEProgressInfo progress() const;

private:
    bool onSegmentReceived(const DLESegment& segment) override;
    bool onSegmentWritten(const DLESegment& segment) override;
    void onError(const DLEErrorInfo& error) override;
    void onProgress(const DLEProgressInfo& progress) override;

    const SegmentTest acceptReceived_;
    const SegmentTest acceptWritten_;

    mutable NamedLock lock_{L"EngineClient"};
    Condition changed_;
    std::set<std::uint32_t> written_;
    std::deque<DLEErrorInfo> errors_;
    DLEProgressInfo progress_;

    ZORLibraryReference library_;
    std::unique_ptr<FileDownloadManager> engine_ = createFileDownloader(library_);
};

/// A server with one file, and the input that downloads it in the fast mode and the smallest segments.
class EngineTest : public testing::Test {
protected:
    static constexpr std::uint32_t kSegment = kMinSegmentSize;

    EngineTest();

    /// Serves new content of that size, empties the folder and forgets earlier rules and requests.
    void publish(std::size_t size, ServeOptions options = {});

    /// An initialised engine. Its client validates unless `validate` was cleared.
    std::unique_ptr<EngineClient> prepare();
    std::unique_ptr<EngineClient> begin();

    /// The error of a whole download, from the start or from an event.
    std::optional<DLEErrorInfo> download();

    /// The download has completed, and has left the content and nothing else.
    testing::AssertionResult delivered(const std::optional<DLEErrorInfo>& error) const;

    /// What was asked for, in order, without the probe of the last two bytes.
    std::vector<ByteRange> ranges() const;
    std::vector<ByteRange> sortedRanges() const;
    ByteRange segmentRange(std::uint32_t index) const;

    /// Selects the requests for a segment of more than two bytes, and never the probe.
    When segment(std::uint32_t index, int times = std::numeric_limits<int>::max()) const;

    std::wstring partialFile() const { return folder / L"file.zip.kivdownload"; }
    std::wstring resumeFile() const { return partialFile() + L".kivd"; }

    TempFolder folder;
    LoopbackServer server;
    std::string content;
    DLEInputStruct input;
    bool validate = true;
    EngineClient::SegmentTest acceptWritten;
};

/// Has the code, and is retryable or not as said.
testing::AssertionResult isError(const std::optional<DLEErrorInfo>& error, DLEErrorCode code, bool retryable);

constexpr bool kRetryable = true;
constexpr bool kFinal = false;

} // namespace test
