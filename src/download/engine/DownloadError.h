#pragma once

#include <cstdint>
#include <string>

/// The numbers appear in the log, and errors that wait together are handled in their order.
enum class DownloadErrorType : std::uint32_t {
    None = 0,
    FileSystem = 1,
    AccessDenied = 2,
    DiskFull = 3,
    HttpFatal = 5,
    HttpNotFound = 6,
    ServerUnreachable = 7,
    ConnectionLost = 8,
    Timeout = 9,
    Unauthorized = 10,
    ProxyAuthentication = 11,
    Intermittent = 12,
    BackOff = 13,
    InvalidServerResponse = 14,
    DeadConnections = 16,
    SegmentValidation = 18,
    NotInitialized = 19,
    OutOfMemory = 20,
    TooLarge = 21,
};

/// What went wrong, before the retry policy has said what follows from it.
struct DownloadError {
    DownloadErrorType type = DownloadErrorType::None;

    /// A system error, a WinHTTP error or an HTTP status.
    std::uint32_t code = 0;

    std::wstring message;

    /// With DownloadErrorType::BackOff.
    std::uint32_t retryAfterSeconds = 0;

    /// With DownloadErrorType::SegmentValidation.
    std::uint32_t segmentIndex = 0;
};
