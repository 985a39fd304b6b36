#include "commands/CommandGenerator.h"

#include "commands/GeneratorLog.h"
#include "commands/SetPermissionCommand.h"
#include "commands/assets/AssetElement.h"
#include "commands/assets/PackageSources.h"
#include "commands/files/DeleteCommands.h"
#include "commands/files/MoveCommands.h"
#include "commands/files/TouchCommand.h"
#include "commands/manifest/FolderTokens.h"
#include "commands/manifest/ManifestElement.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"

namespace {

constexpr std::wstring_view kShortcutExtension = L".lnk";

/// A folder that is to get a shortcut's name stands for the shortcut within it that is named after it.
/// A path that is not there yet is judged by its own extension.
std::wstring itemToRename(const std::wstring& path, std::wstring_view newName)
{
    const bool isFolder =
        FileUtils::PathExists(path) ? FileUtils::IsDirectory(path) : !endsWithNoCase(path, kShortcutExtension);
    if (!isFolder || !newName.ends_with(kShortcutExtension))
        return path;

    const std::wstring name = FileUtils::GetFileName(path);
    const std::wstring_view stem(name.c_str(), PathFindExtensionW(name.c_str()));
    return concat(path, L"\\", stem, kShortcutExtension);
}

} // namespace

CommandResult CommandGenerator::collectDelete(const XMLNode& element)
{
    return deletions_.addPath(readAssetEntry(element));
}

CommandResult CommandGenerator::generateMove(const XMLNode& element)
{
    const auto source = expandAbsolutePath(attributeText(element, L"source"));
    const auto target = expandAbsolutePath(attributeText(element, L"target"));
    if (!source || !target)
        return CommandResult::BadArgument;
    if (const CommandResult result = checkMove(*source, *target); failed(result))
        return result;
    if (FileUtils::IsDirectory(*source))
        append<JV::MoveDirectoryCommand>(commands_, *source, *target, CommandFlags::None);
    else
        append<JV::MoveFileCommand>(commands_, *source, *target, CommandFlags::None);
    return CommandResult::Success;
}

/// Moving a folder away deletes it from its place, and moving onto one replaces it, so both ends pass the guard of a
/// deletion. A source within the package must not lead out of it through a link.
CommandResult CommandGenerator::checkMove(const std::wstring& source, const std::wstring& target)
{
    if (PackageSources(properties_.getProperty(L"SourceFolder")).placeOf(source) == SourcePlace::ThroughLink) {
        kGeneratorLog.warn(L"Source '%s' leads out of the package through a link", source);
        return CommandResult::BadArgument;
    }
    for (const std::wstring* path : {&source, &target}) {
        if (protectedPaths_.isProtectedPath(*path)) {
            kGeneratorLog.warn(L"Not moving '%s' to '%s': '%s' is a protected folder", source, target, *path);
            return CommandResult::BadArgument;
        }
    }
    return CommandResult::Success;
}

CommandResult CommandGenerator::generateLocalizeFileName(const XMLNode& element)
{
    const std::wstring language = properties_.getInstallLanguage();
    const std::wstring name = localizedText(element.child(L"Name"), language);
    if (name.empty()) {
        kGeneratorLog.warn(L"LocalizeFile:Localized string not found for locale '%s'", language);
        return CommandResult::Success;
    }

    // The name must keep the item in its folder.
    if (!FileUtils::IsPlainName(name)) {
        kGeneratorLog.warn(L"LocalizeFile:Localized name '%s' is not a plain file name", name);
        return CommandResult::BadArgument;
    }
    const auto path = expandAbsolutePath(childText(element, L"Path"));
    if (!path)
        return CommandResult::BadArgument;

    const std::wstring source = itemToRename(*path, name);
    const std::wstring target = concat(getParentPath(source), L"\\", name);
    if (const CommandResult result = checkMove(source, target); failed(result))
        return result;
    append<JV::LocalizeFileNameCommand>(commands_, source, target, CommandFlags::Overwrite);
    if (installedPaths_)
        followRename(source, getFullPath(target));
    return CommandResult::Success;
}

/// The uninstall must look for things under their new names.
void CommandGenerator::followRename(const std::wstring& from, const std::wstring& to)
{
    if (installedPaths_->rename(from, to))
        kGeneratorLog.trace(L"replacing file %s with localized filename %s", from, to);
    for (const std::wstring& link : removableShortcuts_) {
        if (equalsNoCase(link, from) || startsWithNoCase(link, from + L'\\'))
            installedPaths_->adopt(to + link.substr(from.size()));
    }
}

CommandResult CommandGenerator::generatePermission(const XMLNode& element)
{
    kGeneratorLog.debug(L"Generating Chmod commands");
    PermissionEntry entry{.path = childText(element, L"Path"),
                          .user = childText(element, L"User"),
                          .permission = childText(element, L"PermissionValue")};
    if (!entry.isRegistry())
        entry.path = expandPlacePath(entry.path);
    if (entry.path.empty()) {
        kGeneratorLog.warn(L"Insufficient argument for Chmod command. Installer package might be corrupt. Re-download "
                           L"the installer and then try again (Chmod - error: %d)",
                           CommandResult::BadArgument);
        return CommandResult::BadArgument;
    }
    append<JV::SetPermissionCommand>(commands_, std::move(entry), is64_);
    return CommandResult::Success;
}

template <typename Command>
CommandResult CommandGenerator::generateForPath(const XMLNode& element)
{
    const std::wstring path = childText(element, L"Path");
    if (path.empty())
        return CommandResult::BadManifest;
    const std::wstring place = expandPlacePath(path);
    if (place.empty())
        return CommandResult::BadArgument;
    append<Command>(commands_, place);
    return CommandResult::Success;
}

CommandResult CommandGenerator::generateTouch(const XMLNode& element)
{
    return generateForPath<JV::TouchCommand>(element);
}

CommandResult CommandGenerator::generateInstallUserPref(const XMLNode& element)
{
    return generateForPath<JV::InstallUserPrefCommand>(element);
}
