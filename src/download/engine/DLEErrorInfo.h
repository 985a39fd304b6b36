#pragma once

#include <cstdint>
#include <string>

/// Why a download stopped. The numbers appear in the error texts that reach the client.
enum class DLEErrorCode : std::int32_t {
    None = 0,
    NotFound = -4,
    Unauthorized = -7,
    ProxyAuthentication = -8,
    StartFailed = -9,
    InvalidInput = -10,
    FilePartNotSupported = -15,
    AccessDenied = -20,
    DiskFull = -30,
    ServerFailure = -40,
    ConnectionLost = -45,
    ServerUnreachable = -50,
    FileChangedOnServer = -55,
    SegmentValidation = -60,
    FileSystem = -70,
    InvalidPath = -80,
    PathTooLong = -90,
    TargetExists = -100,
    TooLarge = -110, ///< A document beyond the bound that the client set.
};

/// What the engine does about an error.
enum class RecoveryAction : std::uint32_t {
    PauseForUser = 0,
    Retry = 1,
    Fatal = 2,
    RetryAfterWait = 5,
    NoError = 7,
};

struct DLEErrorInfo {
    DLEErrorCode code = DLEErrorCode::None;

    /// A system error, a WinHTTP error or an HTTP status.
    std::uint32_t extendedCode = 0;

    std::wstring message;

    /// The seconds to wait, with RecoveryAction::RetryAfterWait.
    std::uint32_t detail = 0;

    /// The user may try again.
    bool retryable = true;

    RecoveryAction action = RecoveryAction::PauseForUser;
};
