#pragma once

#include "core/log/LoggerHolder.h"

namespace zerva::PackageDownloadManager {

/// The components that warnings and errors name.
constexpr const wchar_t* kManagerComponent = L"PackageDownloadManager";
constexpr const wchar_t* kWorkflowComponent = L"PDMWorkflowManager";

template <typename... Args>
void logError(LogFormat<Args...> format, const Args&... args) noexcept
{
    getPDMLogger().error(kManagerComponent, format, args...);
}

/// Logs the reason for a step that answers whether it has succeeded.
template <typename... Args>
[[nodiscard]] bool refuse(LogFormat<Args...> reason, const Args&... args) noexcept
{
    logError(reason, args...);
    return false;
}

} // namespace zerva::PackageDownloadManager
