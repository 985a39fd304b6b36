/*
 * Finds the temporary folder, moves and copies files into it and makes work folders there. For a
 * work folder, makeTempWorkFolder calls makeWorkFolderInTemp, which tries the user's temporary
 * folder, then the drive temp folder of the system drive, and last an unlisted folder. The drive
 * temp folder is shared between runs: openDriveTempFolder makes or accepts it, and the remove
 * functions take it away once it is empty. Failures come back as an empty optional.
 */
#include "platform/fs/TempFiles.h"

#include "core/log/LogChannel.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "platform/fs/FileAccess.h"
#include "platform/fs/FileOperations.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/system/OSUtils.h"

#include <atomic>
#include <random>

namespace {

constexpr LogChannel kLog{L"YovaUtils", L"FileUtils"};

// Opening and both ways of removing build their path from this name, so they must keep sharing it.
constexpr std::wstring_view kDriveTempName = L"zervaTemp";

// Raised before use, so the first name gets 1. Being atomic, it gives threads that ask at the same
// time different numbers, whatever the random suffix is.
std::atomic<std::uint32_t> namesMade;

/// Sets this process's names apart from another's. Seeding rand() instead would disturb the client's own numbers.
unsigned randomSuffix()
{
    // The product may wrap, which is harmless for an unsigned seed. The remainder keeps the suffix
    // from 0 to RAND_MAX; the format's four digits are a least width, not a limit.
    std::minstd_rand generator(GetTickCount() * GetCurrentProcessId());
    return generator() % (RAND_MAX + 1U);
}

std::optional<std::wstring> systemDriveRoot()
{
    wchar_t windows[MAX_PATH]{};
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    // The call answers 0 on failure and the size it needs when the buffer is too small, so both
    // ends are tested before the buffer is read.
    return length > 0 && length < MAX_PATH ? findRootPath(windows) : std::nullopt;
}

/// Private there, or nothing: the caller has a last resort of its own.
std::optional<PrivateFolder> makeInSystemDriveTemp(const WorkFolderNaming& naming)
{
    const std::optional<std::wstring> root = systemDriveRoot();
    if (!root || !keepsAccessLists(*root))
        return std::nullopt;
    // The drive temp folder stays held while the work folder is made in it, so nobody can swap it
    // in between.
    std::optional<PrivateFolder> driveTemp = openDriveTempFolder(*root);
    std::optional<PrivateFolder> folder = driveTemp ? makeWorkFolder(driveTemp->path(), naming) : std::nullopt;
    // Held, it could not be removed.
    driveTemp.reset();
    // Nothing was put into the drive temp folder, so one that was made just now should not stay
    // behind empty. With a work folder in it, it must remain.
    if (!folder)
        removeDriveTempFolder(*root);
    return folder;
}

} // namespace

std::optional<std::wstring> getTempFolder()
{
    const auto folder = OSUtils::GetTempFolderPath();
    return folder ? std::optional(getFullPath(*folder)) : std::nullopt;
}

std::optional<std::wstring> makeTempFolder()
{
    const std::optional<std::wstring> folder = getTempFolder();
    if (!folder) {
        kLog.error(L"Failed to find the temporary folder. Error: %d", GetLastError());
        return std::nullopt;
    }
    if (FileUtils::CreateDirectoryAtPath(*folder))
        return folder;
    // If something is at the path although the folder could not be made, it is taken for something
    // other than a folder.
    const DWORD error = FileUtils::PathExists(*folder) ? DWORD{ERROR_DIRECTORY} : GetLastError();
    kLog.error(L"Failed to create the temporary folder %s. Error: %d", *folder, error);
    // Writing to the log may change the last error, so it is set again for the caller.
    SetLastError(error);
    return std::nullopt;
}

std::optional<std::wstring> makeUniqueTempName(const std::wstring& folder)
{
    if (!existsAfterRepair(folder))
        return std::nullopt;
    if (!FileUtils::IsDirectory(folder)) {
        SetLastError(ERROR_DIRECTORY);
        return std::nullopt;
    }

    // With a count of 7 and a suffix of 123 the name is "zervatmp00070123".
    const std::wstring name = StringUtils::FormatString(L"zervatmp%04u%04u", ++namesMade, randomSuffix());
    std::wstring path(folder.size() + MAX_PATH, L'\0');
    // This only composes a path that is free and creates nothing. The buffer has room for the
    // folder and MAX_PATH characters more; c_str() below cuts off the unused nulls.
    if (!PathYetAnotherMakeUniqueName(path.data(), folder.c_str(), L"tmp", name.c_str())) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return std::nullopt;
    }
    return getFullPath(path.c_str());
}

std::optional<std::wstring> copyFileToTemp(const std::wstring& file)
{
    const auto folder = getTempFolder();
    if (!folder || !ensureDirectory(*folder))
        return std::nullopt;

    const std::size_t separator = file.rfind(L'\\');
    if (separator == file.npos) {
        SetLastError(ERROR_BAD_PATHNAME);
        return std::nullopt;
    }
    // The part taken keeps its backslash: "C:\a\b.txt" gives "\b.txt". A bare file name has no
    // separator and was refused above.
    const std::wstring copy = appendPath(*folder, file.substr(separator));
    return copyFileEx(file, copy, FileOpFlags::Overwrite) ? std::optional(copy) : std::nullopt;
}

std::optional<std::wstring> moveFileToTemp(const std::wstring& file)
{
    constexpr FileOpFlags kFlags = FileOpFlags::RepairAccess | FileOpFlags::GrantOnSource;
    if (!fileExists(file, kFlags))
        return std::nullopt;
    if (FileUtils::IsDirectory(file)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return std::nullopt;
    }

    const auto folder = getTempFolder();
    // The target is chosen only after the source has been found to exist and to be no folder, so a
    // refused source costs no name.
    const auto target = folder ? makeUniqueTempName(*folder) : std::nullopt;
    return target && moveFileEx(file, *target, kFlags) ? target : std::nullopt;
}

std::optional<PrivateFolder> openDriveTempFolder(const std::wstring& path)
{
    const auto root = findRootPath(path);
    if (!root) {
        SetLastError(ERROR_BAD_PATHNAME);
        return std::nullopt;
    }
    const std::wstring folder = appendPath(*root, kDriveTempName);
    // Another run may remove it between the two steps, when it has left it empty.
    constexpr int kAttempts = 2;
    std::optional<PrivateFolder> driveTemp;
    // Making comes first, and opening follows only when the name is taken. If the folder vanishes
    // in between, the open reports ERROR_FILE_NOT_FOUND and the second pass makes it anew. Any
    // other error, such as a folder that is not accepted, ends the loop at once and is left for
    // the caller.
    for (int attempt = 0; attempt < kAttempts && !driveTemp; ++attempt) {
        driveTemp = createPrivateFolder(folder);
        if (!driveTemp && GetLastError() == ERROR_ALREADY_EXISTS)
            driveTemp = openPrivateFolder(folder);
        if (!driveTemp && GetLastError() != ERROR_FILE_NOT_FOUND)
            break;
    }
    // Hiding is only for looks, so its result is not checked and a failure still gives a usable
    // folder.
    if (driveTemp)
        driveTemp->hide();
    return driveTemp;
}

void removeDriveTempFolder(const std::wstring& path)
{
    if (const auto root = findRootPath(path))
        removeEmptyPrivateFolder(appendPath(*root, kDriveTempName));
}

void removeDriveTempFolderAbove(const std::wstring& workFolder)
{
    const std::optional<std::wstring> parent = FileUtils::GetParentDirectory(workFolder);
    const std::optional<std::wstring> root = findRootPath(workFolder);
    // "C:\zervaTemp\ETR12AB.tmp" has the parent "C:\zervaTemp" and matches. A work folder in the
    // user's temporary folder does not, so that folder is never removed here, even when empty.
    if (parent && root && equalsNoCase(*parent, appendPath(*root, kDriveTempName)))
        removeEmptyPrivateFolder(*parent);
}

std::optional<PrivateFolder> makeWorkFolderInTemp(const WorkFolderNaming& naming)
{
    const std::optional<std::wstring> temp = makeTempFolder();
    if (!temp)
        return std::nullopt;
    if (keepsAccessLists(*temp))
        return makeWorkFolder(*temp, naming);

    kLog.warn(L"The drive of %s keeps no access lists, so no work folder there can be private", *temp);
    // A private folder on another drive is preferred to an unlisted one on this drive, so the
    // unlisted one is made only when this gives nothing.
    std::optional<PrivateFolder> folder = makeInSystemDriveTemp(naming);
    return folder ? std::move(folder) : makeUnlistedWorkFolder(*temp, naming);
}

std::optional<std::wstring> makeTempWorkFolder(const WorkFolderNaming& naming)
{
    const std::optional<PrivateFolder> folder = makeWorkFolderInTemp(naming);
    return folder ? std::optional(folder->path()) : std::nullopt;
}
