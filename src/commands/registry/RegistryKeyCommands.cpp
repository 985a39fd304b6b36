#include "commands/registry/RegistryKeyCommands.h"

#include "commands/manifest/RecordBuilder.h"
#include "commands/registry/RegistryAccess.h"
#include "core/text/Strings.h"
#include "platform/system/ErrorText.h"

namespace JV {
namespace {

bool isBelowMakerKey(std::wstring_view subKey)
{
    constexpr std::wstring_view kMakerKey = L"SOFTWARE\\Zerva\\";
    return startsWithNoCase(trim(subKey, L"\\"), kMakerKey);
}

std::optional<std::wstring> firstSubKey(const UniqueKey& key)
{
    wchar_t name[MAX_PATH];
    DWORD length = std::size(name);
    if (RegEnumKeyExW(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(name, length);
}

/// Stops at the first key that will not go. Within the maker's own tree, denied access is always repaired.
bool deleteRegistryKeyRecursive(const RegistryKey& key)
{
    UniqueKey handle;
    if (key.open(KEY_ALL_ACCESS, handle) != ERROR_SUCCESS)
        return false;
    while (const auto name = firstSubKey(handle)) {
        if (!deleteRegistryKeyRecursive(key.child(*name)))
            break;
    }
    handle.reset();
    return RegistryCommands::withAccessRepair(key, CommandFlags::None, [&] { return key.remove(); }) == ERROR_SUCCESS;
}

/// A key that cannot be looked into is never taken to be empty.
LSTATUS deleteIfEmpty(const RegistryKey& key)
{
    UniqueKey handle;
    if (const LSTATUS error = key.open(KEY_QUERY_VALUE, handle))
        return error;

    DWORD subKeys = 0;
    DWORD values = 0;
    if (const LSTATUS error = RegQueryInfoKeyW(handle.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                               &values, nullptr, nullptr, nullptr, nullptr))
        return error;
    handle.reset();
    return subKeys == 0 && values == 0 ? key.remove() : ERROR_NOT_EMPTY;
}

} // namespace

CreateRegistryKeyCommand::CreateRegistryKeyCommand(RegistryKey key, CommandFlags flags)
    : RegistryCommand(L"CreateRegistryKeyCommand", CommandKind::CreateRegistryKey, std::move(key), flags)
{
}

CommandResult CreateRegistryKeyCommand::execute()
{
    log().debug(L"Creating Registry Key - Start 64-bit:%d root:%s key:%s", key_.is64, key_.rootCode(), key_.subKey);

    CommandResult result = CommandResult::Success;
    UniqueKey handle;
    if (const LSTATUS error =
            RegistryCommands::withAccessRepair(key_.parent(), flags_, [&] { return key_.create(handle); })) {
        const std::wstring errorText = win32ErrorText(error);
        log().warn(
            L"Check for Registry permissions. (Creating Registry Key Failed - Start 64-bit:%d root:%s key:%s. %s)",
            key_.is64, key_.rootCode(), key_.subKey, errorText);
        result = judgeWriteFailure(errorText);
    }
    log().debug(L"Creating Registry Key - End");
    return result;
}

std::wstring CreateRegistryKeyCommand::getUninstallXml() const
{
    if (has(CommandFlags::Permanent))
        return {};
    return RecordBuilder(L"DeleteRegistryKey")
        .attribute(L"Path", key_.path())
        .flag(L"isRecursiveDelete", has(CommandFlags::RecursiveDelete))
        .flag(L"isUserPreferences", has(CommandFlags::UserPreference))
        .xml();
}

std::wstring CreateRegistryKeyCommand::getRepairXml() const
{
    return RecordBuilder(L"Registry").child(L"Path", key_.path()).xml();
}

DeleteRegistryKeyCommand::DeleteRegistryKeyCommand(RegistryKey key, CommandFlags flags)
    : RegistryCommand(L"DeleteRegistryKeyCommand", CommandKind::DeleteRegistryKey, std::move(key), flags)
{
}

CommandResult DeleteRegistryKeyCommand::execute()
{
    log().debug(L"Check for Registry permissions. (Deleting Registry Key - Start 64-bit:%d root:%s key:%s.)", key_.is64,
                key_.rootCode(), key_.subKey);

    const bool deleted =
        has(CommandFlags::RecursiveDelete) && isBelowMakerKey(key_.subKey)
            ? deleteRegistryKeyRecursive(key_)
            : RegistryCommands::withAccessRepair(key_, flags_, [&] { return deleteIfEmpty(key_); }) == ERROR_SUCCESS;
    if (deleted)
        log().debug(L"Deleting Registry Key - success");
    log().debug(L"Deleting Registry Key - End");
    return CommandResult::Success;
}

} // namespace JV
