#include "commands/registry/RegistryCommandGenerator.h"

#include "commands/manifest/InstallProperties.h"
#include "commands/registry/RegistryAccess.h"
#include "commands/registry/RegistryKeyCommands.h"
#include "commands/registry/RegistryValueCommands.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"RegistryCommandGenerator"};

void addKeyCommands(const RegistryKey& key, CommandFlags flags, bool evenIfItExists, CommandList& commands)
{
    if (!evenIfItExists && isRegistryKeyAccessible(key))
        return;
    append<JV::CreateRegistryKeyCommand>(commands, key, flags);

    // Other packages will come to live below the ancestors, so those go only once they are empty.
    for (RegistryKey ancestor = key.parent(); !ancestor.subKey.empty() && !isRegistryKeyAccessible(ancestor);
         ancestor = ancestor.parent())
        append<JV::CreateRegistryKeyCommand>(commands, ancestor, flags & ~CommandFlags::RecursiveDelete);
}

} // namespace

CommandResult RegistryCommandGenerator::addEntry(const RegistryEntry& entry, CommandList& commands) const
{
    const auto key = parseRegistryKey(entry.path, uses64BitRegistry(properties_), kLog);
    if (!key)
        return CommandResult::BadArgument;

    const CommandFlags shared = flagIf(entry.isRecursiveDelete, CommandFlags::RecursiveDelete) |
                                flagIf(entry.isUserPreferences, CommandFlags::UserPreference) |
                                flagIf(!elementsMayChangePermissions(properties_), CommandFlags::NoPermissionChanges);

    // A preference's key may have been kept by an earlier uninstall; this install takes charge of it again.
    addKeyCommands(*key, entry.keyFlags | shared, entry.isUserPreferences, commands);

    const CommandFlags valueFlags =
        shared | CommandFlags::Overwrite | flagIf(entry.isPermanent, CommandFlags::Permanent);
    append<JV::SetRegistryValueCommand>(commands, *key, properties_.expandString(entry.name),
                                        RegistryData{entry.data.typeName, properties_.expandString(entry.data.text)},
                                        valueFlags);
    return CommandResult::Success;
}
