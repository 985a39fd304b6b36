#pragma once

#include "commands/AssetEntry.h"
#include "commands/DeletionPass.h"
#include "commands/JVCommand.h"
#include "commands/assets/InstalledPathEditor.h"
#include "commands/files/PlannedFolders.h"
#include "core/JVProperty.h"
#include "core/xml/XMLParser.h"

#include <optional>
#include <string>
#include <vector>

/// Appends the commands of a package manifest, or of a stored uninstall or repair manifest (docs/package-manifest.md):
/// first those of its assets, then those of its command elements, then its deletions, deepest first.
///
/// With the property "uninstall" set to "1" the assets are not read and a faulty element is passed over. Otherwise the
/// first failure ends the generation, and what was appended before it stays in the list.
///
/// The commands reflect the machine as it is now, so they should run at once. Generation runs none of them; it throws
/// nothing, and keeps no state between calls.
CommandResult generateCommands(const std::wstring& manifestPath, const JVProperty& properties, CommandList& commands,
                               AssetPathIndex* index = nullptr);

/// The same for a manifest that exists only as this text. `name` stands for its path in the log.
CommandResult generateCommandsFromXml(const std::wstring& xml, const std::wstring& name, const JVProperty& properties,
                                      CommandList& commands);

/// The state of one call of generateCommands, and a generator for each element of a manifest's command list.
class CommandGenerator {
public:
    CommandGenerator(const JVProperty& properties, CommandList& commands, AssetPathIndex* index);

    CommandResult processLumx(const std::wstring& manifestPath);
    CommandResult processXml(const std::wstring& xml, const std::wstring& name);

private:
    using ElementGenerator = CommandResult (CommandGenerator::*)(const XMLNode& element);
    static ElementGenerator generatorFor(std::wstring_view tag);

    CommandResult processManifest(bool isLoaded, const std::wstring& manifestPath);
    CommandResult generateAssets(const std::wstring& manifestPath);
    CommandResult generateElements(const std::wstring& manifestPath);

    // Files

    CommandResult collectDelete(const XMLNode& element);
    CommandResult generateMove(const XMLNode& element);
    CommandResult generateLocalizeFileName(const XMLNode& element);
    CommandResult checkMove(const std::wstring& source, const std::wstring& target);
    CommandResult generatePermission(const XMLNode& element);
    CommandResult generateTouch(const XMLNode& element);
    CommandResult generateInstallUserPref(const XMLNode& element);

    template <typename Command>
    CommandResult generateForPath(const XMLNode& element);
    void followRename(const std::wstring& from, const std::wstring& to);

    // The shell

    CommandResult generateShortcut(const XMLNode& element);
    CommandResult generateLocalizeDisplayName(const XMLNode& element);
    CommandResult generateFolderIcon(const XMLNode& element);
    CommandResult generateDeleteFont(const XMLNode& element);

    // The registry

    CommandResult generateRegistry(const XMLNode& element);
    CommandResult generateDeleteRegistryKey(const XMLNode& element);
    CommandResult generateDeleteRegistryValue(const XMLNode& element);

    enum class RegistryItem { Key, Value };
    CommandResult generateRegistryDelete(const XMLNode& element, RegistryItem item);

    // Programs

    CommandResult generateRunProgram(const XMLNode& element);
    CommandResult generateUninstallCommand(const XMLNode& element);
    CommandResult generateAddUWPAppx(const XMLNode& element);

    /// With its tokens expanded, and without a trailing separator.
    std::wstring expandPath(std::wstring text) const;

    /// The same, where a relative path is taken within the product's install folder, as it is in an install, whatever
    /// folder the client's process stands in. Empty and logged when the install folder is not known.
    std::wstring expandPlacePath(std::wstring text) const;

    /// The same, but empty and logged when it is not a path on a drive or a share: an unknown or failed token, or a
    /// relative path, would lead into the client's current folder.
    std::optional<std::wstring> expandAbsolutePath(std::wstring text) const;

    const JVProperty& properties_;
    CommandList& commands_;
    const bool is64_;
    const CommandFlags flags_;

    XMLParser manifest_;
    PlannedFolders plannedFolders_;
    ProtectedPaths protectedPaths_;
    DeletionPass deletions_;

    /// Only at install.
    std::optional<InstalledPathEditor> installedPaths_;

    /// The shortcuts that the uninstall is going to look for under these paths.
    std::vector<std::wstring> removableShortcuts_;
};
