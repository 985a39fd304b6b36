#pragma once

#include "download/engine/DLEErrorInfo.h"
#include "download/engine/DownloadError.h"

#include <map>
#include <string_view>

/// Counts errors, and says of each what the engine does about it and what the client is told. Not thread-safe.
class RetryPolicy {
public:
    DLEErrorInfo classify(const DownloadError& error);

    /// Data flows again, so time-outs and lost connections count from 0.
    void forgetIntermittentErrors();

private:
    RecoveryAction retryUnlessUnreachableForLong();
    RecoveryAction retryUnlessRepeated(DownloadErrorType type, const wchar_t* name);
    RecoveryAction retrySegment(std::uint32_t index);
    DLEErrorInfo backOff(const DownloadError& error);

    std::map<DownloadErrorType, std::uint32_t> counts_;
    std::map<std::uint32_t, std::uint32_t> validationFailures_;
};

/// The path only tells a missing folder from one whose name is too long.
DLEErrorInfo classifyFileSystemError(std::uint32_t systemError, std::wstring_view path);
