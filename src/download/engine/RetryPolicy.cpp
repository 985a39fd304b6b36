#include "download/engine/RetryPolicy.h"

#include "core/sync/Clock.h"
#include "download/engine/EngineLog.h"

#include <algorithm>
#include <random>

namespace {

constexpr std::uint32_t kMaxRetries = 12;
constexpr std::uint32_t kMaxValidationRetries = 10;
constexpr std::size_t kLongPathLength = 251;

struct SecondsRange {
    std::uint32_t shortest;
    std::uint32_t longest;
};

constexpr SecondsRange kBackOffs[] = {{10, 14}, {30, 39}};

/// Keeps the clients that one busy server has turned away from all coming back at once.
std::uint32_t drawFrom(SecondsRange range)
{
    std::minstd_rand random(static_cast<std::uint32_t>(Clock::current().now().time_since_epoch().count()));
    return std::uniform_int_distribution(range.shortest, range.longest)(random);
}

DLEErrorInfo verdict(const DownloadError& error, DLEErrorCode code, RecoveryAction action)
{
    return {.code = code, .extendedCode = error.code, .message = error.message, .action = action};
}

DLEErrorInfo hopeless(const DownloadError& error, DLEErrorCode code)
{
    DLEErrorInfo info = verdict(error, code, RecoveryAction::Fatal);
    info.retryable = false;
    return info;
}

} // namespace

DLEErrorInfo RetryPolicy::classify(const DownloadError& error)
{
    using Type = DownloadErrorType;
    using Code = DLEErrorCode;

    ++counts_[error.type];
    switch (error.type) {
    case Type::None:
        return verdict(error, Code::None, RecoveryAction::NoError);
    case Type::FileSystem:
        return classifyFileSystemError(error.code, {});
    case Type::AccessDenied:
        return verdict(error, Code::AccessDenied, RecoveryAction::PauseForUser);
    case Type::DiskFull:
        return verdict(error, Code::DiskFull, RecoveryAction::PauseForUser);
    case Type::HttpNotFound:
        return hopeless(error, Code::NotFound);
    case Type::ServerUnreachable:
        return verdict(error, Code::ServerUnreachable, retryUnlessUnreachableForLong());
    case Type::ConnectionLost:
        return verdict(error, Code::ConnectionLost, retryUnlessRepeated(error.type, L"ERROR_HTTP_CONNECTION_ERR"));
    case Type::Timeout:
        return verdict(error, Code::ConnectionLost, retryUnlessRepeated(error.type, L"http_timeout_error"));
    case Type::Unauthorized:
        engineLog().info(L"Setting Fatal error for status code 401");
        return hopeless(error, Code::Unauthorized);
    case Type::ProxyAuthentication:
        return verdict(error, Code::ProxyAuthentication, RecoveryAction::PauseForUser);
    case Type::Intermittent:
    case Type::InvalidServerResponse:
        return verdict(error, Code::ServerFailure, retryUnlessRepeated(error.type, L"ERROR_HTTP_INTERMITTENT"));
    case Type::BackOff:
        return backOff(error);
    case Type::DeadConnections:
        return verdict(error, Code::ConnectionLost, RecoveryAction::PauseForUser);
    case Type::SegmentValidation:
        return verdict(error, Code::SegmentValidation, retrySegment(error.segmentIndex));
    case Type::TooLarge:
        return hopeless(error, Code::TooLarge);
    default:
        return hopeless(error, Code::ServerFailure);
    }
}

void RetryPolicy::forgetIntermittentErrors()
{
    using enum DownloadErrorType;
    for (const DownloadErrorType type : {Timeout, InvalidServerResponse, Intermittent, ConnectionLost}) {
        if (const auto count = counts_.extract(type))
            engineLog().info(L"resetting intermitent error %d from to %d to 0", type, count.mapped());
    }
}

RecoveryAction RetryPolicy::retryUnlessUnreachableForLong()
{
    const std::uint32_t count = counts_[DownloadErrorType::ServerUnreachable];
    if (count <= kMaxRetries)
        return RecoveryAction::Retry;
    engineLog().error(L"Retry count overshoot for ERROR_HTTP_SERVER_UNREACHABLE - %d", count);
    return RecoveryAction::PauseForUser;
}

RecoveryAction RetryPolicy::retryUnlessRepeated(DownloadErrorType type, const wchar_t* name)
{
    std::uint32_t& count = counts_[type];
    if (count <= kMaxRetries)
        return RecoveryAction::Retry;
    engineLog().info(L"Retry count overshoot for %s - %d", name, std::exchange(count, 0));
    return RecoveryAction::PauseForUser;
}

RecoveryAction RetryPolicy::retrySegment(std::uint32_t index)
{
    std::uint32_t& count = validationFailures_[index];
    if (++count <= kMaxValidationRetries)
        return RecoveryAction::Retry;
    engineLog().info(L"Retry count overshoot for ERROR_SEGMENT_VALIDATION_FAILURE - %d", std::exchange(count, 0));
    return RecoveryAction::Fatal;
}

DLEErrorInfo RetryPolicy::backOff(const DownloadError& error)
{
    std::uint32_t& count = counts_[DownloadErrorType::BackOff];
    if (count > std::size(kBackOffs)) {
        engineLog().info(L"Retry count overshoot for http_backoff_error - %d", std::exchange(count, 0));
        return verdict(error, DLEErrorCode::ServerFailure, RecoveryAction::PauseForUser);
    }
    DLEErrorInfo info = verdict(error, DLEErrorCode::ServerFailure, RecoveryAction::RetryAfterWait);
    info.detail = std::max(error.retryAfterSeconds, drawFrom(kBackOffs[count - 1]));
    engineLog().info(L"Retrying in http_backoff_error. Retry Count- %d, Retry Val- %d", count, info.detail);
    return info;
}

DLEErrorInfo classifyFileSystemError(std::uint32_t systemError, std::wstring_view path)
{
    switch (systemError) {
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_NETNAME_DELETED:
    case ERROR_BAD_PATHNAME:
        return {path.size() < kLongPathLength ? DLEErrorCode::InvalidPath : DLEErrorCode::PathTooLong, systemError,
                L"The path used is invalid or unavailable and hence operation is not permitted at this path. It may be "
                L"because of the long path name (more than 256  characters)."};
    case ERROR_ACCESS_DENIED:
        return {DLEErrorCode::AccessDenied, systemError,
                L"Access is denied to read or write the file (or directory) at the given location."};
    case ERROR_DISK_FULL:
        return {DLEErrorCode::DiskFull, systemError, L"The disk is full to create file."};
    case ERROR_FILENAME_EXCED_RANGE:
        return {DLEErrorCode::PathTooLong, systemError,
                L"The path specified is invalid. It may be because of the long path name (more than 256  characters)."};
    default:
        return hopeless({.code = systemError, .message = L"There is some error in handling the file system."},
                        DLEErrorCode::FileSystem);
    }
}
