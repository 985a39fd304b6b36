#pragma once

#include "commands/AssetEntry.h"
#include "commands/JVCommand.h"
#include "commands/assets/InstalledPathEditor.h"
#include "commands/assets/PackageSources.h"
#include "commands/files/PlannedFolders.h"
#include "core/xml/XMLParser.h"

#include <string>

/// Turns a manifest's Asset and BlindCopy elements into the commands that put their files in place. A folder that is
/// new to the machine becomes a single move; any other is walked, and its files are judged one by one.
class AssetCommandGenerator {
public:
    /// `installedPaths` is null unless this is an install.
    AssetCommandGenerator(const JVProperty& properties, PlannedFolders& plannedFolders,
                          InstalledPathEditor* installedPaths, CommandList& commands);

    /// Goes through the assets in the order of their targets, so that a folder comes before what goes into it.
    /// Stops at the first failure that is not a BlindCopy's.
    CommandResult generate(const XMLParser& manifest);

private:
    /// An asset with its paths expanded, or a file or folder within one.
    struct Item : AssetEntry {
        std::wstring tokenizedTarget;

        Item below(const std::wstring& path) const;
    };

    enum class Age { Newer, Same, Older };

    CommandResult generateForEntry(AssetEntry entry);
    CommandResult checkSource(const AssetEntry& entry);
    void resolveBlindCopySource(std::wstring& source) const;

    CommandResult createFolderCommands(const Item& folder);
    bool moveWholeFolder(const Item& folder);
    CommandResult createFileCommands(const Item& file);
    CommandResult createFontCommands(const Item& font);
    std::optional<Age> compareWithInstalled(const Item& file) const;
    CommandFlags commandFlagsOf(const Item& item) const;

    const JVProperty& properties_;
    PlannedFolders& plannedFolders_;
    InstalledPathEditor* installedPaths_;
    CommandList& commands_;
    const CommandFlags baseFlags_;
    PackageSources packageSources_;
};
