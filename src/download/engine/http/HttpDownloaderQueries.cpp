#include "core/sync/Clock.h"
#include "download/engine/EngineLog.h"
#include "download/engine/RetryPolicy.h"
#include "download/engine/http/HttpDownloader.h"

namespace {

constexpr int kMaxAttempts = 5;
constexpr auto kPauseBetweenAttempts = 100ms;
constexpr auto kLongestRetrying = 120s;

} // namespace

std::optional<std::uint64_t> HttpDownloader::fetchRemoteFileSize()
{
    const bool answered = retryBriefly(Query::FileSize, [&] {
        engineLog().trace(L"Fetching the file size of %s/%s", settings_.host, settings_.headObjectPath);
        return sendHeadRequest();
    });
    if (!answered)
        return std::nullopt;

    engineLog().info(L"Header Field for the HEAD request is :\n\n %s",
                     queryHeader(WINHTTP_QUERY_RAW_HEADERS_CRLF).value_or(L""));
    const auto size = contentLength();
    if (!size)
        engineLog().trace(L"content - length field was not found in header. Resorting to single thread downloading\n");
    engineLog().trace(L"the remote file size now is %llu", size.value_or(0));
    return size.value_or(0);
}

bool HttpDownloader::checkByteRangeAcceptanceByServer(std::uint64_t fileSize)
{
    if (const auto claim = retrieveHeader(WINHTTP_QUERY_ACCEPT_RANGES)) {
        engineLog().trace(L"Header Field for Accept-Ranges is %s But skipping it as it can be wrong if the "
                          L"Firewall/Proxy is there in network",
                          *claim);
    }
    if (fileSize < 2)
        return true;
    if (retryBriefly(Query::ByteRange, [&] { return requestRange(fileSize - 2, fileSize - 1); }))
        return probeAnswerIsRange();
    engineLog().warn(L"Byte-Range Call: failed to check byte range for network");
    return false;
}

bool HttpDownloader::probeAnswerIsRange()
{
    engineLog().info(L"Logging the HTTP Header for Byte-Range query : ");
    logResponseHeaders();

    const auto status = retrieveHeader(WINHTTP_QUERY_STATUS_CODE);
    if (!status) {
        engineLog().debug(L"No Status found in response of byte-range query");
        return false;
    }
    const auto length = retrieveHeader(WINHTTP_QUERY_CONTENT_LENGTH);
    if (!length) {
        engineLog().debug(L"No Content-Length tag in response of byte-range query");
        return false;
    }
    if (status == L"206" && length == L"2")
        return true;
    engineLog().trace(
        L"Status Code: %s and Content-Length: %s does not match the criteria of byte range acceptance by server",
        *status, *length);
    return false;
}

bool HttpDownloader::retryBriefly(Query query, const std::function<bool()>& attempt)
{
    const bool probing = query == Query::ByteRange;
    const LogLevel level = probing ? LogLevel::Warn : LogLevel::Info;
    const wchar_t* const prefix = probing ? L"Byte-Range Call: " : L"";

    Clock& clock = Clock::current();
    const Clock::TimePoint start = clock.now();
    RetryPolicy policy;
    for (int attempts = 1; !attempt(); ++attempts) {
        // These tries are for a hitch that passes in a moment. A server that let a request wait out its whole time-out
        // would keep the next as long, and every try of the download would repeat the wait.
        if (cancel_.isSet() || error_.code == ERROR_WINHTTP_TIMEOUT ||
            policy.classify(error_).action != RecoveryAction::Retry)
            return false;
        engineLog().log(
            level,
            L"%ssome intermittent error while fetching remote file size. Retrying now. Error code is %d and "
            L"error type is %d",
            prefix, error_.code, error_.type);
        if (!clock.pause(kPauseBetweenAttempts, cancel_))
            return false;

        const auto spent = std::chrono::floor<std::chrono::seconds>(clock.now() - start);
        if (attempts == kMaxAttempts || spent > kLongestRetrying) {
            engineLog().log(level, L"%sRetry Count: %d reached for %s and total time taken in seconds is %d", prefix,
                            attempts, probing ? L"byte" : L"retriving file size", static_cast<int>(spent.count()));
            return false;
        }
    }
    return true;
}
