#include "download/engine/jobs/StreamDownloadJob.h"

#include "core/ScopeExit.h"
#include "core/sync/Clock.h"
#include "download/engine/EngineLog.h"

#include <algorithm>
#include <memory>

namespace {

constexpr auto kLongestSilence = 60s;
constexpr std::uint32_t kSilenceCode = 138;
constexpr std::size_t kInflationInput = 64 * 1024;

} // namespace

bool StreamDownloadJob::downloadAllPendingBytes(Run& run)
{
    engineLog().trace(L"Inside downloadAllPendingBytesForWholeFile API");
    if (!run.http.openWholeFileRequest()) {
        engineLog().trace(L"failed to init the http downloader for download job(%d)", id());
        return fail(run, run.http.error());
    }

    auto expected = run.http.contentLength();
    if (!expected && download().remoteFileSize != 0)
        expected = download().remoteFileSize;
    if (expected && isBeyondBound(*expected))
        return failAsTooLarge(run, *expected);

    // What the body's length says nothing of how long its inflated content is.
    std::unique_ptr<Inflation> inflation;
    if (run.http.contentEncoding() == L"gzip") {
        inflation = std::make_unique<Inflation>();
        inflation->input.resize(kInflationInput);
        inflation->bodyLength = std::exchange(expected, std::nullopt);
    }
    const auto length = receiveSegments(run, expected, inflation.get());
    if (!length)
        return false;

    keepResponseHeaders(run.http);
    download().streamLength = *length;
    download().completePendingSegment();
    return true;
}

std::optional<std::uint64_t> StreamDownloadJob::receiveSegments(Run& run, std::optional<std::uint64_t> expected,
                                                                Inflation* inflation)
{
    const std::uint64_t segmentSize = download().settings.preferences.segmentSize;
    const std::uint64_t declared = download().settings.declaredSize;
    std::uint64_t offset = 0;
    for (std::uint32_t index = 0; offset != expected; ++index) {
        if (!download().backlog.waitForRoom(run.interrupted))
            return std::nullopt;
        // Waiting for the disk is no sign of a silent server.
        run.stats.noteLife();

        const auto wanted = static_cast<std::uint32_t>(std::min(segmentSize, expected.value_or(UINT64_MAX) - offset));
        Segment segment{index, wanted, offset};
        segment.allocateBuffer();
        const auto count = fill(run, segment.bytes(), inflation);
        if (!count)
            return std::nullopt;
        offset += *count;
        if (isBeyondBound(offset)) {
            failAsTooLarge(run, offset);
            return std::nullopt;
        }
        if (inflation && declared != 0 && offset > declared) {
            engineLog().error(L"The stream of the download job (%d) inflates to more than the %llu bytes declared",
                              id(), declared);
            failAsDamaged(run);
            return std::nullopt;
        }
        if (*count < wanted && expected) {
            failAsCutShort(run, offset, *expected);
            return std::nullopt;
        }
        if (*count < wanted)
            expected = offset;
        if (*count == 0)
            break;

        segment.length = static_cast<std::uint32_t>(*count);
        if (!validateSegment(segment))
            return std::nullopt;

        // Raised first, or the serializer could take the count to 0 while the stream goes on.
        ++download().pendingSegments;
        ScopeExit unqueued([&] { --download().pendingSegments; });
        download().createAndAddSerializationJob(segment, 0, segment.length);
        unqueued.dismiss();
        noteProgress(offset);
    }
    return offset;
}

std::optional<std::size_t> StreamDownloadJob::fill(Run& run, std::span<char> buffer, Inflation* inflation)
{
    std::size_t received = 0;
    while (received < buffer.size()) {
        const std::span<char> rest = buffer.subspan(received);
        const auto count = inflation ? inflate(run, *inflation, rest) : readBody(run, rest);
        if (!count)
            return std::nullopt;
        if (*count == 0)
            break;
        received += *count;
    }
    return received;
}

std::optional<std::size_t> StreamDownloadJob::readBody(Run& run, std::span<char> buffer)
{
    const Clock::TimePoint lastData = Clock::current().now();
    if (!mayRead(run))
        return std::nullopt;
    const auto count = run.http.readAvailableData(buffer);
    if (!count) {
        engineLog().trace(L"fatal error in downloading by job (%d)", id());
        fail(run, run.http.error());
        return std::nullopt;
    }
    if (*count == 0 && Clock::current().now() - lastData >= kLongestSilence) {
        engineLog().error(L"Inside downloadAllPendingBytesForWholeFile. Single stream call timed-out.");
        fail(run, {DownloadErrorType::Timeout, kSilenceCode,
                   L"Either the server is not responding or the network bandwidth is too low. Try after some time."});
        return std::nullopt;
    }
    if (*count > 0)
        run.stats.noteReceived(*count);
    return count;
}

std::optional<std::size_t> StreamDownloadJob::inflate(Run& run, Inflation& inflation, std::span<char> buffer)
{
    for (;;) {
        // What zlib holds goes out before the next bytes of the body are waited for.
        const GzipStream::Step step = inflation.gzip.inflate(inflation.pending, buffer);
        inflation.pending = inflation.pending.subspan(step.consumed);
        if (step.produced > 0 || inflation.gzip.hasEnded())
            return step.produced;
        if (inflation.gzip.isDamaged() || (step.consumed == 0 && !inflation.pending.empty()))
            break;
        if (!inflation.pending.empty())
            continue;

        const auto count = readBody(run, inflation.input);
        if (!count)
            return std::nullopt;
        if (*count == 0 && inflation.bodyLength && inflation.bodyBytes < *inflation.bodyLength) {
            failAsCutShort(run, inflation.bodyBytes, *inflation.bodyLength);
            return std::nullopt;
        }
        if (*count == 0)
            break;
        inflation.bodyBytes += *count;
        if (isBeyondBound(inflation.bodyBytes)) {
            failAsTooLarge(run, inflation.bodyBytes);
            return std::nullopt;
        }
        inflation.pending = std::span(inflation.input).first(*count);
    }
    failAsDamaged(run);
    return std::nullopt;
}

bool StreamDownloadJob::isBeyondBound(std::uint64_t length) const noexcept
{
    const std::uint64_t largest = download().settings.preferences.largestStream;
    return largest != 0 && length > largest;
}

bool StreamDownloadJob::failAsTooLarge(Run& run, std::uint64_t length)
{
    engineLog().error(L"The answer to the download job (%d) holds at least %llu bytes, more than the %llu allowed",
                      id(), length, download().settings.preferences.largestStream);
    return fail(run, {DownloadErrorType::TooLarge, 0, L"The file is larger than such a document may be"});
}

bool StreamDownloadJob::failAsDamaged(Run& run)
{
    constexpr const wchar_t* kMessage = L"Failed in Unzipping the gzipped http response";
    engineLog().error(L"%s", kMessage);
    return fail(run, {DownloadErrorType::HttpFatal, 0, kMessage});
}

void StreamDownloadJob::keepResponseHeaders(HttpDownloader& http)
{
    if (const auto etag = http.etag()) {
        engineLog().trace(L"ETAG header found in the single stream download.");
        download().etag = *etag;
    }
    const auto encoding = http.contentEncoding();
    if (encoding)
        engineLog().trace(L"Encoding found in the single stream download response header.");
    download().contentEncoding = encoding.value_or(L"");
}
