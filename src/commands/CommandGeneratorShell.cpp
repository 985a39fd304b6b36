#include "commands/CommandGenerator.h"

#include "commands/GeneratorLog.h"
#include "commands/files/DeleteCommands.h"
#include "commands/manifest/FolderTokens.h"
#include "commands/manifest/ManifestElement.h"
#include "commands/shell/CreateSymlinkCommand.h"
#include "commands/shell/FolderIconCommand.h"
#include "commands/shell/FontCommand.h"
#include "commands/shell/LocalizeDisplayNameCommand.h"
#include "platform/fs/FileAccess.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"

namespace {

/// A Shortcut element, with its paths expanded.
struct ShortcutItem {
    std::wstring target;
    std::wstring directory; ///< The link's arguments may follow a "|".
    std::wstring name;
    IconLocation icon;
};

/// Empty when the link would not lie in its folder, or the folder is no place of its own: a relative path would lead
/// into the client's current folder.
std::wstring linkPathFor(const std::wstring& folder, const std::wstring& name)
{
    if (isAbsolutePath(folder) && FileUtils::IsPlainName(name))
        return appendPath(folder, name + L".lnk");
    kGeneratorLog.warn(L"Shortcut '%s' has no place in folder '%s'", name, folder);
    return {};
}

ShellLink linkFor(const ShortcutItem& item)
{
    const std::size_t bar = item.directory.find(L'|');
    const std::wstring folder = removeTrailingSlash(item.directory.substr(0, bar));
    const std::wstring name = item.name.empty() ? FileUtils::GetFileName(item.target) : item.name;
    return {.path = linkPathFor(folder, name),
            .target = item.target,
            .arguments = bar == std::wstring::npos ? L"" : item.directory.substr(bar + 1),
            .iconPath = item.icon.path,
            .iconIndex = item.icon.index};
}

void createShortcutCommands(const ShellLink& link, CommandFlags flags, PlannedFolders& plannedFolders,
                            CommandList& commands)
{
    // The shell reads the target as it makes the link. It need not be there yet, but must not be closed to us.
    existsAfterRepair(link.target);

    // A link that has nowhere to go fails as one that cannot be written, and touches nothing before.
    if (!link.path.empty()) {
        if (existsAfterRepair(link.path))
            append<JV::DeleteFileCommand>(commands, link.path);
        if (const std::wstring folder = getParentPath(link.path); plannedFolders.canMoveWholeFolder(folder))
            plannedFolders.createDirectoryCommands(folder, commands, flags);
    }

    if (link.iconPath.empty()) {
        kGeneratorLog.trace(L"CreateAlias:Icon file does not exist at %s for icon %s with target %s", link.iconPath,
                            link.path, link.target);
    }
    append<JV::CreateSymlinkCommand>(commands, link, flags);
}

} // namespace

CommandResult CommandGenerator::generateShortcut(const XMLNode& element)
{
    const std::wstring target = childText(element, L"Target");
    const ShellLink link = linkFor({
        .target = expandPath(target),
        .directory = expandPath(childText(element, L"Directory")),
        .name = localizedText(element.child(L"Name"), properties_.getInstallLanguage()),
        .icon = {expandPath(childText(element, L"IconPath")), toNumber(childText(element, L"IconIndex"))},
    });

    const bool isPermanent = attributeFlag(element, L"isPermanent");
    const CommandFlags flags = flags_ | flagIf(isPermanent, CommandFlags::Permanent) |
                               flagIf(namesPerUserFolder(target), CommandFlags::PerUser);
    createShortcutCommands(link, flags, plannedFolders_, commands_);
    if (!isPermanent && !link.path.empty())
        removableShortcuts_.push_back(link.path);
    return CommandResult::Success;
}

CommandResult CommandGenerator::generateLocalizeDisplayName(const XMLNode& element)
{
    const std::wstring path = expandPlacePath(childText(element, L"Path"));
    const std::wstring modulePath = expandPath(childText(element, L"ModulePath"));
    if (path.empty() || modulePath.empty()) {
        kGeneratorLog.warn(
            L"Both path and modulePath are mendatory for LocalizeDisplayName. Please add these in lumx.");
        return CommandResult::BadArgument;
    }
    append<JV::LocalizeDisplayNameCommand>(commands_, path, modulePath, toNumber(childText(element, L"LocStringId")));
    return CommandResult::Success;
}

CommandResult CommandGenerator::generateFolderIcon(const XMLNode& element)
{
    const std::wstring folder = expandPlacePath(childText(element, L"FolderPath"));
    if (folder.empty()) {
        kGeneratorLog.warn(L"Both FolderPath and IconPath are mendatory. Please add these in lumx.");
        return CommandResult::BadArgument;
    }
    const IconLocation icon{properties_.expandString(childText(element, L"IconPath")),
                            toNumber(childText(element, L"IconIndex"))};
    append<JV::FolderIconCommand>(commands_, folder, icon);
    return CommandResult::Success;
}

CommandResult CommandGenerator::generateDeleteFont(const XMLNode& element)
{
    // A stored manifest writes the install folder as a token, and a font that stays loaded cannot be deleted.
    append<JV::FontCommand>(commands_, expandPlacePath(attributeText(element, L"source")), JV::FontChange::Remove);
    return CommandResult::Success;
}
