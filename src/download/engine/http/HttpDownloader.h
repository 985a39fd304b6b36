#pragma once

#include "download/engine/DownloadError.h"
#include "download/engine/DownloadSettings.h"
#include "download/engine/http/AsyncRequest.h"
#include "download/engine/http/HttpSession.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

/// Makes one request at a time for the file of a download, and answers a proxy's challenge. For one thread; another
/// ends its waits by signalling `cancel`. The reason for a failure is in error().
///
/// With `answerPatience`, a wait for the answer to a request ends as a time-out once that has passed on the library's
/// clock. Without it, only WinHTTP's time-outs and whoever signals `cancel` end the wait.
class HttpDownloader {
public:
    HttpDownloader(HttpSession& session, const DownloadSettings& settings, const Event& cancel,
                   std::optional<std::chrono::milliseconds> answerPatience = std::nullopt) noexcept;

    bool init();

    bool sendHeadRequest();
    bool openWholeFileRequest();

    /// Succeeds only when the body of the answer begins with the byte `first`.
    bool openRangeRequest(std::uint64_t first, std::uint64_t last);

    /// How many bytes were read: 0 at the end of the body, which is also how a cut one may end.
    /// The first takes only what has arrived; the second may wait until the buffer is full.
    std::optional<std::size_t> readAvailableData(std::span<char> buffer);
    std::optional<std::size_t> readData(std::span<char> buffer);

    /// Of the last answer.
    std::optional<std::wstring> etag() { return retrieveHeader(WINHTTP_QUERY_ETAG); }
    std::optional<std::wstring> contentEncoding() { return retrieveHeader(WINHTTP_QUERY_CONTENT_ENCODING); }
    std::optional<std::uint64_t> contentLength();

    /// By a HEAD request, which is tried a few times. 0 when the answer gives no size.
    std::optional<std::uint64_t> fetchRemoteFileSize();

    /// After fetchRemoteFileSize(). Asks for the last two bytes, since Accept-Ranges can lie behind a proxy.
    bool checkByteRangeAcceptanceByServer(std::uint64_t fileSize);

    const DownloadError& error() const noexcept { return error_; }

private:
    enum class Query { FileSize, ByteRange };

    bool connect();
    bool requestRange(std::uint64_t first, std::uint64_t last);
    bool answerBeginsAt(std::uint64_t offset);

    std::optional<std::size_t> read(std::span<char> buffer);

    bool sendRequest(const wchar_t* verb, const std::wstring& path, const std::wstring& headers);
    bool exchange(const wchar_t* verb, const std::wstring& path, const std::wstring& headers);
    bool createRequest(const wchar_t* verb, const std::wstring& path);
    DWORD sendAndReceive(const std::wstring& headers);
    DWORD sendAsUser(const std::wstring& headers);
    bool checkResponseStatus();
    void applyRetryAfter();

    void noteProxyChallenge();
    bool prepareProxyLogon();

    bool retryBriefly(Query query, const std::function<bool()>& attempt);
    bool probeAnswerIsRange();

    std::optional<std::wstring> queryHeader(DWORD query) const;
    std::optional<std::wstring> retrieveHeader(DWORD query);
    void logResponseHeaders() const;

    bool hasRequest();
    bool fail(DWORD systemError);

    HttpSession& session_;
    const DownloadSettings& settings_;
    const Event& cancel_;
    const std::optional<std::chrono::milliseconds> answerPatience_;
    DownloadError error_;
    UniqueInternet connection_;
    std::unique_ptr<AsyncRequest> request_;
};
