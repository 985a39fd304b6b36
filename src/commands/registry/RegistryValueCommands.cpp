#include "commands/registry/RegistryValueCommands.h"

#include "commands/manifest/RecordBuilder.h"
#include "commands/registry/RegistryAccess.h"
#include "platform/system/ErrorText.h"

namespace JV {

SetRegistryValueCommand::SetRegistryValueCommand(RegistryKey key, std::wstring name, RegistryData data,
                                                 CommandFlags flags)
    : RegistryCommand(L"SetRegistryValueCommand", CommandKind::SetRegistryValue, std::move(key), flags),
      name_(std::move(name)), data_(std::move(data))
{
}

CommandResult SetRegistryValueCommand::execute()
{
    log().debug(L"Setting Registry - Start 64-bit:%d root:%s key:%s name:%s type:%s data:%s", key_.is64,
                key_.rootCode(), key_.subKey, name_, data_.typeName, data_.text);

    CommandResult result = CommandResult::Success;
    if (const LSTATUS error = write()) {
        const std::wstring errorText = win32ErrorText(error);
        log().warn(L"Error Setting Registry - Start 64-bit:%d root:%s key:%s name:%s type:%s data:%s. Check for "
                   L"Registry permissions. (Error: %s)",
                   key_.is64, key_.rootCode(), key_.subKey, name_, data_.typeName, data_.text, errorText);
        result = judgeWriteFailure(errorText);
    }
    log().debug(L"Setting Registry - End");
    return result;
}

bool SetRegistryValueCommand::wantsOnlyTheKey() const noexcept
{
    return name_.empty() && data_.typeName.empty() && data_.text.empty();
}

LSTATUS SetRegistryValueCommand::write()
{
    UniqueKey handle;
    const LSTATUS created = RegistryCommands::withAccessRepair(key_, flags_, [&] { return key_.create(handle); });
    if (created != ERROR_SUCCESS || wantsOnlyTheKey())
        return created;

    previous_ = queryRegistryValue(handle.get(), name_);
    if (previous_ && has(CommandFlags::UserPreference)) {
        log().debug(L"Resgistry is marked as user preference, skipping this entry. key:%s name:%s type:%s data:%s:",
                    key_.subKey, name_, data_.typeName, data_.text);
        return ERROR_SUCCESS;
    }

    const DWORD type = data_.typeName.empty() ? REG_SZ : registryTypeFromName(data_.typeName);
    const auto bytes = encodeRegistryData(type, data_.text);
    if (!bytes) {
        log().debug(L"Unsupported/Invalid Registry type:%s", data_.typeName);
        return ERROR_INVALID_DATA;
    }
    return RegSetValueExW(handle.get(), valueNameOrDefault(name_), 0, type, bytes->data(),
                          static_cast<DWORD>(bytes->size()));
}

CommandResult SetRegistryValueCommand::rollback()
{
    log().debug(L"Rolling back Created Registry Value - Start");
    if (previous_ && !previous_->typeName.empty())
        SetRegistryValueCommand(key_, name_, *previous_, CommandFlags::Overwrite).execute();
    else
        DeleteRegistryValueCommand(key_, name_).execute();
    log().debug(L"Rolling back Created Registry Value - End");
    return CommandResult::Success;
}

std::wstring SetRegistryValueCommand::getUninstallXml() const
{
    // A record without a name would delete the key's default value, which the package did not write.
    if (has(CommandFlags::Permanent) || wantsOnlyTheKey())
        return {};
    return RecordBuilder(L"DeleteRegistryValue")
        .attribute(L"Path", key_.path())
        .attribute(L"Name", name_)
        .flag(L"isUserPreferences", has(CommandFlags::UserPreference))
        .xml();
}

std::wstring SetRegistryValueCommand::getRepairXml() const
{
    return RecordBuilder(L"Registry")
        .flag(L"isUserPreferences", has(CommandFlags::UserPreference))
        .child(L"Path", key_.path())
        .child(L"Name", name_)
        .child(L"Type", data_.typeName)
        .child(L"Value", data_.text)
        .xml();
}

DeleteRegistryValueCommand::DeleteRegistryValueCommand(RegistryKey key, std::wstring name)
    : RegistryCommand(L"DeleteRegistryValueCommand", CommandKind::DeleteRegistryValue, std::move(key),
                      CommandFlags::None),
      name_(std::move(name))
{
}

CommandResult DeleteRegistryValueCommand::execute()
{
    log().debug(L"Deleting Registry - Start");
    UniqueKey handle;
    if (const LSTATUS openError = key_.open(KEY_ALL_ACCESS, handle))
        log().trace(L"Check for Registry permissions. (Key opening - failure. Key: %s Error: %d)", key_.subKey,
                    openError);
    else if (const LSTATUS error = RegDeleteValueW(handle.get(), valueNameOrDefault(name_)); error == ERROR_SUCCESS)
        log().debug(L"Deleting Registry Value - success");
    else if (!name_.empty())
        log().trace(L"Check for Registry permissions. (Deleting Registry Value - failure. Error: %d)", error);
    log().debug(L"Deleting Registry Value - End");
    return CommandResult::Success;
}

} // namespace JV
