#include "commands/registry/RegistryAccess.h"

#include "core/text/Strings.h"
#include "platform/system/AccessLists.h"

#include <cstddef>
#include <vector>

namespace RegistryCommands {
namespace {

constexpr LogChannel kLog{L"Felko", L"RegistryCommands"};

DWORD readDescriptor(HKEY key, std::vector<std::byte>& descriptor)
{
    DWORD size = 0;
    DWORD error = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
    if (error == ERROR_INSUFFICIENT_BUFFER) {
        descriptor.resize(size);
        error = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.data(), &size);
    }
    return error;
}

DWORD logged(LogFormat<DWORD> format, DWORD error = GetLastError())
{
    kLog.warn(format, error);
    return error;
}

DWORD writeAccessList(HKEY key, ACL* entries)
{
    SECURITY_DESCRIPTOR descriptor{};
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION))
        return logged(L"InitializeSecurityDescriptor failed %d\n");
    if (!SetSecurityDescriptorDacl(&descriptor, TRUE, entries, FALSE))
        return logged(L"Check for Registry permissions. (SetSecurityDescriptorDacl error! (rc=%lu))\n");
    if (const DWORD error = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor))
        return logged(L"Check for Registry permissions. (RegSetKeySecurity error! (rc=%lu))\n", error);
    return ERROR_SUCCESS;
}

} // namespace

DWORD grantKeyAccess(HKEY key, WELL_KNOWN_SID_TYPE trustee, ACCESS_MASK access)
{
    std::vector<std::byte> descriptor;
    if (const DWORD error = readDescriptor(key, descriptor))
        return logged(L"Check for Registry permissions. (RegGetKeySecurity Failed: %d)\n", error);

    ACL* entries = nullptr;
    BOOL isPresent = FALSE;
    BOOL isDefaulted = FALSE;
    if (!GetSecurityDescriptorDacl(descriptor.data(), &isPresent, &entries, &isDefaulted))
        return logged(L"Check for Registry permissions. (GetSecurityDescriptorDacl failed %d)\n");

    WellKnownSid sid(trustee);
    if (!sid)
        return logged(L"Failed to create SID. Error %d\n");

    UniqueLocal<ACL*> merged;
    if (const DWORD error = mergeAccessEntry(entries, sid.get(), access, merged))
        return logged(L"Check for Registry permissions. (SetEntriesInAcl failed %d)\n", error);
    return writeAccessList(key, merged.get());
}

bool grantAdministratorsAccess(const RegistryKey& key)
{
    UniqueKey handle;
    return key.open(kPermissionAccess, handle) == ERROR_SUCCESS &&
           grantKeyAccess(handle.get(), WinBuiltinAdministratorsSid, GENERIC_ALL) == ERROR_SUCCESS;
}

} // namespace RegistryCommands

bool isRegistryKeyAccessible(const RegistryKey& key)
{
    UniqueKey handle;
    const LSTATUS status = key.open(KEY_ALL_ACCESS, handle);
    return status == ERROR_SUCCESS || status == ERROR_ACCESS_DENIED;
}

bool isRegistryFailureAllowed(std::wstring_view subKey) noexcept
{
    return startsWithNoCase(subKey, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run") ||
           startsWithNoCase(subKey, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths");
}
