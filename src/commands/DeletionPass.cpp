#include "commands/DeletionPass.h"

#include "commands/GeneratorLog.h"
#include "commands/files/DeleteCommands.h"
#include "commands/files/ProtectedPaths.h"
#include "commands/manifest/FolderTokens.h"
#include "commands/manifest/InstallProperties.h"
#include "commands/registry/RegistryKeyCommands.h"
#include "platform/fs/Paths.h"
#include "platform/fs/StandardPath.h"
#include "platform/system/ErrorText.h"

#include <algorithm>

namespace {

/// The product's own folders go even when a link was put into them.
JV::DeleteDepth depthOf(const AssetEntry& entry, const std::optional<std::wstring>& installFolder)
{
    if (entry.has(AssetFlags::RecursiveDelete))
        return JV::DeleteDepth::Recursive;
    const bool isProducts = installFolder && (equalsNoCase(entry.target, *installFolder) ||
                                              !FileUtils::GetRelativePath(*installFolder, entry.target).empty());
    return isProducts ? JV::DeleteDepth::OnlyIfEmptyButForLinks : JV::DeleteDepth::OnlyIfEmpty;
}

void createDeleteCommand(const AssetEntry& entry, const ProtectedPaths& protectedPaths,
                         const std::optional<std::wstring>& installFolder, CommandList& commands)
{
    const std::wstring& path = entry.target;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const DWORD error = GetLastError();
    if (protectedPaths.isProtectedPath(path, attributes))
        return;

    if (attributes == INVALID_FILE_ATTRIBUTES) {
        kGeneratorLog.trace(L"Asset at path: %s doesn't exist. %s", path, win32ErrorText(error));
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        append<JV::DeleteDirectoryCommand>(commands, path, depthOf(entry, installFolder));
    } else {
        append<JV::DeleteFileCommand>(commands, path);
    }
}

} // namespace

CommandResult DeletionPass::addPath(AssetEntry entry)
{
    const std::wstring expanded = FileUtils::NormalizePath(properties_.expandString(entry.target));
    if (!isAbsolutePath(expanded))
        return CommandResult::Success;
    const auto standard = standardPath(expanded);
    if (!standard)
        return CommandResult::BadArgument;
    entry.target = FileUtils::NormalizePath(*standard);
    paths_.insert(std::move(entry));
    return CommandResult::Success;
}

void DeletionPass::addKey(RegistryKey key, CommandFlags flags)
{
    keys_.push_back({std::move(key), flags});
}

void DeletionPass::generateDeleteCommands(CommandList& commands)
{
    deleteKeys(commands);
    if (!paths_.empty())
        deletePaths(commands);
}

void DeletionPass::deleteKeys(CommandList& commands)
{
    const auto depth = [](const KeyDeletion& deletion) {
        return std::ranges::count(trim(deletion.key.subKey, L"\\"), L'\\');
    };
    std::ranges::stable_sort(keys_, std::greater(), depth);
    for (const auto& [key, flags] : keys_)
        append<JV::DeleteRegistryKeyCommand>(commands, key, flags);
}

void DeletionPass::deletePaths(CommandList& commands)
{
    addAncestors();

    const bool keepPreferences = keepsUserPreferences(properties_);
    const auto installFolder = FileUtils::StandardPath(properties_.getProperty(L"InstallDir"));
    for (auto entry = paths_.rbegin(); entry != paths_.rend(); ++entry) {
        if (keepPreferences && entry->has(AssetFlags::UserPreference))
            kGeneratorLog.debug(L"Not deleting user preference file : '%s'", entry->target);
        else
            createDeleteCommand(*entry, protectedPaths_, installFolder, commands);
    }
}

void DeletionPass::addAncestors()
{
    // An ancestor sorts before its entry, so this loop never meets what it adds.
    for (const AssetEntry& entry : paths_) {
        AssetEntry ancestor{.flags = AssetFlags::Folder | (entry.flags & AssetFlags::UserPreference),
                            .target = entry.target};
        while (!FileUtils::IsVolumeRoot(ancestor.target)) {
            ancestor.target = getParentPath(ancestor.target);
            if (!paths_.insert(ancestor).second)
                break;
        }
    }
}
