#include "db/legacy/LegacyFiles.h"

#include "core/text/Strings.h"
#include "db/DatabaseFiles.h"
#include "platform/fs/FileUtils.h"

#include <aclapi.h>

namespace {

constexpr std::wstring_view kPartialCopySuffix = L".partial";

DWORD CALLBACK reportCopyProgress(LARGE_INTEGER total, LARGE_INTEGER copied, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD,
                                  HANDLE, HANDLE, void* callback)
{
    const double percent =
        total.QuadPart == 0 ? 0 : 100.0 * static_cast<double>(copied.QuadPart) / static_cast<double>(total.QuadPart);
    return (*static_cast<LegacyProgressCallback*>(callback))(percent) ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

} // namespace

std::optional<std::wstring> composeLegacyPath(std::wstring_view folder, std::wstring_view name)
{
    if (folder.size() + name.size() > MAX_PATH)
        return std::nullopt;
    return name.empty() ? std::wstring(folder) : FileUtils::JoinPath(folder, name);
}

std::optional<std::wstring> sharedDatabasePath(std::wstring_view fileName)
{
    const std::optional<std::wstring> folder = databaseFolder();
    return folder ? composeLegacyPath(*folder, fileName) : std::nullopt;
}

bool isSharedDatabaseMissing(std::wstring_view fileName)
{
    const std::optional<std::wstring> path = sharedDatabasePath(fileName);
    return path && !isExistingFile(*path);
}

bool isExistingFile(const std::wstring& path)
{
    return FileUtils::PathExists(path) && !FileUtils::IsDirectory(path);
}

LegacyDbStatus createFolderChain(const std::wstring& folder)
{
    return FileUtils::CreateDirectoryAtPath(folder) ? LegacyDbStatus::Success : LegacyDbStatus::InputOutput;
}

bool copyDatabaseFile(const std::wstring& source, const std::wstring& target, const LegacyProgressCallback& progress)
{
    // One name for every attempt, so that a copy that a killed process left is overwritten by the next.
    const std::wstring partial = concat(target, kPartialCopySuffix);
    LegacyProgressCallback callback = progress;
    FileUtils::DeleteFileAtPath(partial, true);
    const bool copied = CopyFileExW(source.c_str(), partial.c_str(), reportCopyProgress, &callback, nullptr, 0) &&
                        SetFileAttributesW(partial.c_str(), FILE_ATTRIBUTE_NORMAL);

    const bool placed =
        copied && MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!placed)
        FileUtils::DeleteFileAtPath(partial, true);
    return placed;
}

UniqueLocal<ACL*> makeLegacyDatabaseAcl()
{
    struct {
        WELL_KNOWN_SID_TYPE group;
        DWORD access;
        alignas(SID) BYTE sid[SECURITY_MAX_SID_SIZE] = {};
    } grants[] = {{WinBuiltinAdministratorsSid, GENERIC_ALL}, {WinWorldSid, GENERIC_READ}};

    std::vector<EXPLICIT_ACCESSW> entries;
    for (auto& grant : grants) {
        DWORD size = sizeof grant.sid;
        if (!CreateWellKnownSid(grant.group, nullptr, grant.sid, &size))
            return {};
        EXPLICIT_ACCESSW& entry = entries.emplace_back();
        entry.grfAccessPermissions = grant.access;
        entry.grfAccessMode = GRANT_ACCESS;
        entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        BuildTrusteeWithSidW(&entry.Trustee, grant.sid);
        entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    }

    UniqueLocal<ACL*> list;
    if (SetEntriesInAclW(static_cast<ULONG>(entries.size()), entries.data(), nullptr, list.put()) != ERROR_SUCCESS)
        return {};
    return list;
}

void setLegacyDatabaseAcl(std::wstring folder)
{
    // A null list would open the folder to everybody.
    if (const UniqueLocal<ACL*> list = makeLegacyDatabaseAcl()) {
        SetNamedSecurityInfoW(folder.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              list.get(), nullptr);
    }
}
