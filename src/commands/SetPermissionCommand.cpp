#include "commands/SetPermissionCommand.h"

#include "commands/registry/RegistryAccess.h"
#include "core/text/Strings.h"
#include "platform/system/AccessLists.h"

namespace {

constexpr std::pair<std::wstring_view, WELL_KNOWN_SID_TYPE> kTrustees[] = {
    {L"Everyone", WinWorldSid},
    {L"Administrators", WinBuiltinAdministratorsSid},
    {L"World", WinWorldSid},
    {L"Local", WinLocalSid},
    {L"CreatorOwner", WinCreatorOwnerSid},
    {L"CreatorGroup", WinCreatorGroupSid},
    {L"CreatorOwnerServer", WinCreatorOwnerServerSid},
    {L"CreatorGroupServer", WinCreatorGroupServerSid},
    {L"NtAuthority", WinNtAuthoritySid},
    {L"Dialup", WinDialupSid},
    {L"Network", WinNetworkSid},
    {L"Batch", WinBatchSid},
    {L"Interactive", WinInteractiveSid},
    {L"Service", WinServiceSid},
    {L"Anonymous", WinAnonymousSid},
    {L"Proxy", WinProxySid},
    {L"EnterpriseControllers", WinEnterpriseControllersSid},
    {L"Self", WinSelfSid},
    {L"AuthenticatedUser", WinAuthenticatedUserSid},
    {L"RestrictedCode", WinRestrictedCodeSid},
    {L"TerminalServer", WinTerminalServerSid},
    {L"RemoteLogonId", WinRemoteLogonIdSid},
    {L"LocalSystem", WinLocalSystemSid},
    {L"LocalService", WinLocalServiceSid},
    {L"NetworkService", WinNetworkServiceSid},
    {L"BuiltinDomain", WinBuiltinDomainSid},
    {L"BuiltinAdministrators", WinBuiltinAdministratorsSid},
    {L"BuiltinUsers", WinBuiltinUsersSid},
    {L"BuiltinGuests", WinBuiltinGuestsSid},
    {L"BuiltinPowerUsers", WinBuiltinPowerUsersSid},
    {L"BuiltinBackupOperators", WinBuiltinBackupOperatorsSid},
    {L"BuiltinReplicator", WinBuiltinReplicatorSid},
    {L"BuiltinRemoteDesktopUsers", WinBuiltinRemoteDesktopUsersSid},
    {L"BuiltinNetworkConfigurationOperators", WinBuiltinNetworkConfigurationOperatorsSid},
};

constexpr std::pair<std::wstring_view, ACCESS_MASK> kAccessNames[] = {
    {L"GENERIC_READ", GENERIC_READ},
    {L"GENERIC_WRITE", GENERIC_WRITE},
    {L"GENERIC_EXECUTE", GENERIC_EXECUTE},
    {L"GENERIC_ALL", GENERIC_ALL},
};

template <typename Value, std::size_t Size>
std::optional<Value> lookUp(const std::pair<std::wstring_view, Value> (&table)[Size], std::wstring_view name) noexcept
{
    for (const auto& [known, value] : table) {
        if (known == name)
            return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<WELL_KNOWN_SID_TYPE> wellKnownSidFromName(std::wstring_view name) noexcept
{
    return lookUp(kTrustees, name);
}

ACCESS_MASK accessMaskFromNames(std::wstring_view text)
{
    ACCESS_MASK mask = 0;
    for (const std::wstring& name : splitString(text, L"|"))
        mask |= lookUp(kAccessNames, name).value_or(0);
    return mask;
}

namespace JV {

SetPermissionCommand::SetPermissionCommand(PermissionEntry entry, bool is64)
    : JVCommand(L"SetPermissionCommand", CommandKind::SetPermission), entry_(std::move(entry)), is64_(is64)
{
}

CommandResult SetPermissionCommand::execute()
{
    log().debug(L"Setting permission for:'%s', Group/User: '%s', Access: '%s'", entry_.path, entry_.user,
                entry_.permission);
    if (entry_.path.empty() || entry_.user.empty())
        return CommandResult::BadArgument;

    const auto trustee = wellKnownSidFromName(entry_.user);
    if (!trustee) {
        log().warn(L"Unknown user:'%s' is passed", entry_.user);
        return CommandResult::BadArgument;
    }
    const ACCESS_MASK access = accessMaskFromNames(entry_.permission);
    if (access == 0) {
        log().warn(L"Unknown permission:'%s' is passed", entry_.permission);
        return CommandResult::BadArgument;
    }
    return entry_.isRegistry() ? setRegistryAccess(*trustee, access) : setFileAccess(*trustee, access);
}

/// The file or folder stops inheriting from its parent.
CommandResult SetPermissionCommand::setFileAccess(WELL_KNOWN_SID_TYPE trustee, ACCESS_MASK access)
{
    const auto fail = [&](const wchar_t* step, CommandResult result = CommandResult::PermissionWriteFailed) {
        log().warn(L"Check and correct file/folder & parent directory permission and then try again. (%s)", step);
        return result;
    };

    WellKnownSid sid(trustee);
    if (!sid)
        return fail(L"Failed to alloc or create SID");

    UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
    ACL* entries = nullptr;
    if (GetNamedSecurityInfoW(entry_.path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &entries, nullptr, descriptor.put()) != ERROR_SUCCESS)
        return fail(L"Failed in GetNamedSecurityInfo", CommandResult::PermissionReadFailed);

    UniqueLocal<ACL*> merged;
    if (mergeAccessEntry(entries, sid.get(), access, merged) != ERROR_SUCCESS)
        return fail(L"Failed in SetEntriesInAcl");

    if (SetNamedSecurityInfoW(entry_.path.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              merged.get(), nullptr) != ERROR_SUCCESS)
        return fail(L"Failed in SetNamedSecurityInfo");
    return CommandResult::Success;
}

CommandResult SetPermissionCommand::setRegistryAccess(WELL_KNOWN_SID_TYPE trustee, ACCESS_MASK access) const
{
    const auto key = parseRegistryKey(entry_.path, is64_, log());
    if (!key)
        return CommandResult::BadArgument;

    UniqueKey handle;
    if (key->open(RegistryCommands::kPermissionAccess, handle) != ERROR_SUCCESS) {
        log().warn(
            L"Check for Registry permissions. Open registry key failed for 64-bit:%d root:%s key:%s user:%s perm:%s",
            is64_, registryRootNameFromCode(key->root), key->subKey, entry_.user, entry_.permission);
        return CommandResult::RegistryPermissionFailed;
    }
    return RegistryCommands::grantKeyAccess(handle.get(), trustee, access) == ERROR_SUCCESS
               ? CommandResult::Success
               : CommandResult::RegistryPermissionFailed;
}

} // namespace JV
