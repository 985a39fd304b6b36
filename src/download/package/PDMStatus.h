#pragma once

#include <cstdint>
#include <string>

namespace zerva::PackageDownloadManager {

enum class PDMStatus : std::uint32_t {
    Paused = 1,
    PausedByError = 2, ///< The error is retryable: resume() tries the same step again.
    Failed = 4,
    Idle = 8, ///< Not started, or cancelled.
    Running = 16,
    Complete = 32,
    CompleteNotExtracted = 64, ///< The archive is whole, but the overlapped extraction failed or did not run.
    CompleteAndExtracted = 128,
};

enum class PDMErrorType : std::int32_t {
    None = 0,
    BadManifest = -3, ///< Or bad validation data.
    NotFound = -4,
    ProxyAuthentication = -8,
    InvalidInput = -10,
    FilePartNotSupported = -15,
    AccessDenied = -20,
    DiskFull = -30,
    ConnectionLost = -45,
    ServerUnreachable = -50,
    SegmentValidation = -60,
    WriteFailed = -190,
    DownloadFailed = -210,
    UnexpectedPublisher = -220,
    ActionFailed = -230,
};

struct PDMErrorInfo {
    PDMErrorType errorType = PDMErrorType::None;
    bool retryable = true;
    std::wstring message; ///< "P:-45,PS:12002,G:-45": our type, the system's code and the engine's type.
    std::wstring detail;  ///< The URL of the file that failed, if one did.
};

/// How far a download has come, as of one moment.
struct PDMStatusBlock {
    PDMStatus status = PDMStatus::Idle;
    std::int32_t percent = -1;   ///< -1 until the first report; it never falls.
    std::uint64_t assetSize = 0; ///< 0 until a manifest has named it.
    std::uint64_t extractedBytes = 0;
    std::uint32_t extendedCode = 0;
    PDMErrorInfo error;
};

} // namespace zerva::PackageDownloadManager
