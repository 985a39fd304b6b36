#include "platform/fs/FileUtils.h"

#include "core/Handles.h"
#include "core/log/LogChannel.h"

#include <aclapi.h>

namespace FileUtils {
namespace {

constexpr LogChannel kLog{L"YovaUtils", L"FileUtils"};

struct AccessList {
    UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
    ACL* entries = nullptr; ///< Within the descriptor.
};

/// The security functions return their error, where our callers expect it as the last error.
bool succeeded(DWORD result)
{
    SetLastError(result);
    return result == ERROR_SUCCESS;
}

bool readAccessList(const std::wstring& path, AccessList& list)
{
    return succeeded(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                           &list.entries, nullptr, list.descriptor.put()));
}

bool writeAccessList(std::wstring path, ACL* entries, SECURITY_INFORMATION inheritance)
{
    return succeeded(SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inheritance,
                                           nullptr, nullptr, entries, nullptr));
}

} // namespace

bool GrantAdministratorsFullAccess(const std::wstring& path)
{
    alignas(SID) BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    AccessList current;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) ||
        !readAccessList(path, current))
        return false;

    EXPLICIT_ACCESSW grant{
        .grfAccessPermissions = GENERIC_ALL,
        .grfAccessMode = SET_ACCESS,
        .grfInheritance = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
        .Trustee = {.TrusteeForm = TRUSTEE_IS_SID,
                    .TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP,
                    .ptstrName = reinterpret_cast<wchar_t*>(administrators)},
    };
    constexpr SECURITY_INFORMATION kInheritanceUnchanged = 0;
    UniqueLocal<ACL*> merged;
    return succeeded(SetEntriesInAclW(1, &grant, current.entries, merged.put())) &&
           writeAccessList(path, merged.get(), kInheritanceUnchanged);
}

bool CopySecurityDescriptor(const std::wstring& source, const std::wstring& target)
{
    AccessList list;
    if (!PathExists(source))
        kLog.error(L"Source path:%s does not exist", source);
    else if (!PathExists(target))
        kLog.error(L"Destination path:%s does not exist", target);
    else if (!readAccessList(source, list))
        kLog.error(L"Failed to get security descriptor of source at path:%s Error: %d", source, GetLastError());
    else if (!writeAccessList(target, list.entries, PROTECTED_DACL_SECURITY_INFORMATION))
        kLog.error(L"Failed to set security descriptor of destination at path:%s Error: %d", target, GetLastError());
    else
        return true;
    return false;
}

} // namespace FileUtils
