#pragma once

#include "core/Enums.h"
#include "core/Exceptions.h"
#include "core/log/LogChannel.h"
#include "core/sync/ProcessLocks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr LogChannel kExportLog{L"Felko", L"FelkoSessionManager"};

/// The result for a null argument.
inline constexpr std::uint32_t kBadArgument = toUnderlying(Status::BadRequest);

using StatusLine = LogFormat<Status>;

/// What one export writes to the log after its entry line.
struct ExportLines {
    LogLevel failureLevel = LogLevel::Fatal;
    StatusLine failed;
    LogFormat<> failedUnexpectedly;
    std::optional<StatusLine> exit;
};

/// Runs an export's body, turns whatever leaves it into a status, and logs the exit line with it.
template <typename Body, typename ExitLine>
std::uint32_t runExportBody(const ExportLines& lines, Body body, ExitLine logExit) noexcept
{
    Status status = Status::Success;
    try {
        body();
    } catch (const JV::CException& failure) {
        status = failure.code();
        kExportLog.log(lines.failureLevel, lines.failed, status);
    } catch (...) {
        status = Status::Unexpected;
        kExportLog.log(lines.failureLevel, lines.failedUnexpectedly);
    }
    logExit(status);
    return toUnderlying(status);
}

/// Runs an export's body under apiLock, and logs its exit line before the lock goes.
template <typename Body, typename ExitLine>
std::uint32_t runExport(const ExportLines& lines, Body body, ExitLine logExit) noexcept
{
    const NamedLockGuard oneCallAtATime(apiLock);
    return runExportBody(lines, std::move(body), std::move(logExit));
}

/// The exit line, if any, is that of `lines`.
inline auto exitLineOf(const ExportLines& lines)
{
    return [&lines](Status status) {
        if (lines.exit)
            kExportLog.info(*lines.exit, status);
    };
}

template <typename Body>
std::uint32_t runExport(const ExportLines& lines, Body body) noexcept
{
    return runExport(lines, std::move(body), exitLineOf(lines));
}

/// Without apiLock, for a call that must get through while another waits with it.
template <typename Body>
std::uint32_t runExportBesideOthers(const ExportLines& lines, Body body) noexcept
{
    return runExportBody(lines, std::move(body), exitLineOf(lines));
}

/// Lets other calls pass while an export's body waits. What the body found before may be gone afterwards.
class [[nodiscard]] ApiLockRelease {
public:
    ApiLockRelease() noexcept { apiLock.unlock(); }
    ApiLockRelease(const ApiLockRelease&) = delete;
    ApiLockRelease& operator=(const ApiLockRelease&) = delete;
    ~ApiLockRelease() { apiLock.lock(); }
};

/// The request without its secret settings. One that is not XML cannot be cleared of them, and gives an empty text.
std::wstring redactRequestForLog(std::wstring_view driverXml) noexcept;

/// A copy that the client frees with the C runtime's free. Throws std::bad_alloc.
wchar_t* copyForClient(const std::wstring& text);

/// Always leaves the needed size in `size`. Throws Status::BufferTooSmall, with the buffer untouched.
void copyToClientBuffer(const std::wstring& text, wchar_t* buffer, std::uint32_t& size);
