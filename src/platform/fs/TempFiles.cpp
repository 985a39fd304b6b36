#include "platform/fs/TempFiles.h"

#include "core/text/StringUtils.h"
#include "platform/fs/FileAccess.h"
#include "platform/fs/FileOperations.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/system/OSUtils.h"

#include <atomic>
#include <random>

namespace {

constexpr std::wstring_view kDriveTempName = L"zervaTemp";

std::atomic<std::uint32_t> namesMade;

/// Sets this process's names apart from another's. Seeding rand() instead would disturb the client's own numbers.
unsigned randomSuffix()
{
    std::minstd_rand generator(GetTickCount() * GetCurrentProcessId());
    return generator() % (RAND_MAX + 1U);
}

} // namespace

std::optional<std::wstring> getTempFolder()
{
    const auto folder = OSUtils::GetTempFolderPath();
    return folder ? std::optional(getFullPath(*folder)) : std::nullopt;
}

std::optional<std::wstring> makeUniqueTempName(const std::wstring& folder)
{
    if (!existsAfterRepair(folder))
        return std::nullopt;
    if (!FileUtils::IsDirectory(folder)) {
        SetLastError(ERROR_DIRECTORY);
        return std::nullopt;
    }

    const std::wstring name = StringUtils::FormatString(L"zervatmp%04u%04u", ++namesMade, randomSuffix());
    std::wstring path(folder.size() + MAX_PATH, L'\0');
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
    for (int attempt = 0; attempt < kAttempts && !driveTemp; ++attempt) {
        driveTemp = createPrivateFolder(folder);
        if (!driveTemp && GetLastError() == ERROR_ALREADY_EXISTS)
            driveTemp = openPrivateFolder(folder);
        if (!driveTemp && GetLastError() != ERROR_FILE_NOT_FOUND)
            break;
    }
    if (driveTemp)
        driveTemp->hide();
    return driveTemp;
}

void removeDriveTempFolder(const std::wstring& path)
{
    if (const auto root = findRootPath(path))
        FileUtils::DeleteDirectory(appendPath(*root, kDriveTempName), {});
}

std::optional<std::wstring> makeTempWorkFolder(const WorkFolderNaming& naming)
{
    const auto temp = getTempFolder();
    const std::optional<PrivateFolder> folder = temp ? makeWorkFolder(*temp, naming) : std::nullopt;
    return folder ? std::optional(folder->path()) : std::nullopt;
}
