#pragma once

#include "core/Status.h"
#include "download/package/PDMStatus.h"

namespace FelkoHelperUtils {

/// Also clears the record's retryable flag, unless the user can help: by mending the connection or the proxy login.
Status mapDownloadErrorCode(zerva::PackageDownloadManager::PDMErrorInfo& error) noexcept;

/// As the client is shown it: "{detail,message}".
std::wstring describeDownloadError(const zerva::PackageDownloadManager::PDMErrorInfo& error);

} // namespace FelkoHelperUtils
