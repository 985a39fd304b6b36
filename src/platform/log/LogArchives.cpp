#include "platform/log/LogArchives.h"

#include "core/FileIO.h"
#include "core/sync/Clock.h"
#include "core/text/Strings.h"
#include "platform/fs/DirectoryListing.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/PlainFiles.h"

#include <algorithm>
#include <ctime>
#include <functional>

namespace {

constexpr std::size_t kKeptArchives = 2;
constexpr std::size_t kCopyBlockSize = 64 * 1024;

/// Names of one second that a rotation tries. Anybody may take them all, and then the log is not rotated.
constexpr int kArchiveNames = 10;

SYSTEMTIME localTimeOf(Clock::WallTime time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_s(&local, &seconds);
    return {.wYear = static_cast<WORD>(local.tm_year + 1900),
            .wMonth = static_cast<WORD>(local.tm_mon + 1),
            .wDay = static_cast<WORD>(local.tm_mday),
            .wHour = static_cast<WORD>(local.tm_hour),
            .wMinute = static_cast<WORD>(local.tm_min),
            .wSecond = static_cast<WORD>(local.tm_sec)};
}

std::wstring getDateString(Clock::WallTime time)
{
    const SYSTEMTIME local = localTimeOf(time);
    wchar_t date[64]{};
    GetDateFormatW(LOCALE_USER_DEFAULT, 0, &local, L"yyyy-M-d", date, std::size(date));
    return date;
}

std::wstring getTimestampName(Clock::WallTime time)
{
    const SYSTEMTIME local = localTimeOf(time);
    wchar_t clock[64]{};
    GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_FORCE24HOURFORMAT, &local, L"hh'-'mm'-'ss", clock, std::size(clock));
    return concat(getDateString(time), L" ", clock);
}

std::wstring_view withoutExtension(const std::wstring& path)
{
    return {path.c_str(), PathFindExtensionW(path.c_str())};
}

/// The usual name, or for a later attempt the one that serves where those before it are taken: " (2)" and so on.
std::wstring archiveName(const std::wstring& logPath, const std::wstring& timestamp, int attempt = 0)
{
    const std::wstring counter = attempt == 0 ? L"" : concat(L" (", std::to_wstring(attempt + 1), L")");
    return concat(withoutExtension(logPath), L" ", timestamp, counter, PathFindExtensionW(logPath.c_str()));
}

bool isTaken(DWORD error)
{
    // A name with a folder, or with a file that is being deleted, refuses access.
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED;
}

/// Made new, so that nothing that was at the name is ever opened; with leave to delete it through its handle.
UniqueFile createArchive(const std::wstring& logPath)
{
    const std::wstring timestamp = getTimestampName(Clock::current().wallTime());
    constexpr DWORD kNoSharing = 0;
    for (int attempt = 0; attempt < kArchiveNames; ++attempt) {
        UniqueFile archive =
            openPlainFile(archiveName(logPath, timestamp, attempt), GENERIC_WRITE | DELETE, kNoSharing, CREATE_NEW);
        if (archive || !isTaken(GetLastError()))
            return archive;
    }
    return {};
}

bool deleteThrough(const UniqueFile& file)
{
    FILE_DISPOSITION_INFO disposition{.DeleteFile = TRUE};
    return SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition);
}

bool copyContent(const UniqueFile& from, const UniqueFile& to)
{
    std::string block(kCopyBlockSize, '\0');
    for (DWORD count = 0; ReadFile(from.get(), block.data(), kCopyBlockSize, &count, nullptr);) {
        if (count == 0)
            return true;
        if (!writeAll(to, block.data(), count))
            break;
    }
    return false;
}

bool isPruningSwitchedOff(const std::wstring& folder)
{
    constexpr std::string_view kMarker = "keeplogs";
    const auto content = readAll(openForReading(FileUtils::JoinPath(folder, L"qel.trace")), kMarker.size() + 1);
    return content && content->c_str() == kMarker;
}

} // namespace

bool clearLinksTo(const std::wstring& path)
{
    const ReparsePointState state = FileUtils::GetReparsePointState(path, true);
    return state == ReparsePointState::None ||
           (state == ReparsePointState::Itself && FileUtils::DeleteFileAtPath(path, true) && clearLinksTo(path));
}

bool copyLogFile(const UniqueFile& log, const std::wstring& logPath)
{
    // The archive goes beside the log, where no folder on the way may be a link.
    if (!log || !seekTo(log, 0) || FileUtils::GetReparsePointState(logPath, true) != ReparsePointState::None)
        return false;
    const UniqueFile archive = createArchive(logPath);
    if (!archive)
        return false;
    if (copyContent(log, archive))
        return true;
    deleteThrough(archive);
    return false;
}

bool moveLogFileAside(const std::wstring& logPath)
{
    const std::wstring archive = archiveName(logPath, getTimestampName(Clock::current().wallTime()));
    return FileUtils::GetReparsePointState(logPath, true) == ReparsePointState::None &&
           MoveFileW(logPath.c_str(), archive.c_str());
}

void pruneArchives(const std::wstring& logPath)
{
    const std::wstring folder = FileUtils::GetParentDirectory(logPath).value_or(L"");
    const std::wstring logName = FileUtils::GetFileName(logPath);
    const std::wstring stem(withoutExtension(logName));
    auto entries = listDirectory(folder, stem + L"*");
    if (!entries || isPruningSwitchedOff(folder))
        return;

    // Dates are not padded, so they cannot be sorted as texts. The times within one day can.
    std::ranges::sort(*entries, std::greater(), &DirectoryEntry::name);
    const Clock::WallTime now = Clock::current().wallTime();
    std::vector<std::wstring> kept;
    for (const Clock::WallTime day : {now, now - 24h}) {
        const std::wstring prefix = concat(stem, L" ", getDateString(day), L" ");
        for (const DirectoryEntry& entry : *entries) {
            if (entry.name.starts_with(prefix) && kept.size() < kKeptArchives)
                kept.push_back(entry.name);
        }
    }
    kept.push_back(logName);

    for (const DirectoryEntry& entry : *entries) {
        if (entry.name.starts_with(stem) && std::ranges::find(kept, entry.name) == kept.end())
            DeleteFileW(FileUtils::JoinPath(folder, entry.name).c_str());
    }
}
