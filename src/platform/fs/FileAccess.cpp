#include "platform/fs/FileAccess.h"

#include "platform/system/AccessLists.h"

namespace {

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

bool grantAccess(const std::wstring& path, PSID trustee)
{
    if (path.empty() || !trustee)
        return succeeded(ERROR_INVALID_PARAMETER);

    constexpr SECURITY_INFORMATION kInheritanceUnchanged = 0;
    AccessList current;
    UniqueLocal<ACL*> merged;
    return readAccessList(path, current) &&
           succeeded(mergeAccessEntry(current.entries, trustee, GENERIC_ALL, merged)) &&
           writeAccessList(path, merged.get(), kInheritanceUnchanged);
}

bool grantWellKnownSidAccess(WELL_KNOWN_SID_TYPE trustee, const std::wstring& path)
{
    WellKnownSid sid(trustee);
    return sid && grantAccess(path, sid.get());
}

bool grantAdministratorsAccess(const std::wstring& path)
{
    return grantWellKnownSidAccess(WinBuiltinAdministratorsSid, path);
}

AccessListCopy copyAccessList(const std::wstring& source, const std::wstring& target)
{
    AccessList list;
    if (!readAccessList(source, list))
        return AccessListCopy::ReadFailed;
    return writeAccessList(target, list.entries, PROTECTED_DACL_SECURITY_INFORMATION) ? AccessListCopy::Done
                                                                                      : AccessListCopy::WriteFailed;
}

bool existsAfterRepair(const std::wstring& path)
{
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    if (GetLastError() != ERROR_ACCESS_DENIED)
        return false;
    grantAdministratorsAccess(path);
    return true;
}
