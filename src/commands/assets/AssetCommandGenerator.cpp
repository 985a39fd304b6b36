#include "commands/assets/AssetCommandGenerator.h"

#include "commands/GeneratorLog.h"
#include "commands/assets/AssetElement.h"
#include "commands/assets/FontFile.h"
#include "commands/files/CopyCommands.h"
#include "commands/files/MoveCommands.h"
#include "commands/manifest/FolderTokens.h"
#include "commands/manifest/InstallProperties.h"
#include "commands/registry/RegistryCommandGenerator.h"
#include "commands/shell/FontCommand.h"
#include "platform/fs/FileAccess.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/FolderWalk.h"
#include "platform/fs/Paths.h"

#include <algorithm>

namespace {

constexpr LogChannel kLog{L"Felko", L"AssetCommandGenerator"};

constexpr wchar_t kFontsKey[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts\\";

struct VersionReader {
    AssetFlags type;
    const wchar_t* subject;
    std::optional<AssetVersion> (*read)(const std::wstring& path);
};

constexpr VersionReader kContentReaders[] = {
    {AssetFlags::Font, L"font", readFontVersion},
    {AssetFlags::Color, L"color profile", readColorProfileVersion},
    {AssetFlags::Jsx, L"Jsx file", readJsxVersion},
    {AssetFlags::UnicodeMap, L"UnicodeMap file", readUnicodeMapVersion},
    {AssetFlags::Icu, L"ICU file", readIcuDataVersion},
    {AssetFlags::FontDatabase, L"FontDatabase file", readFontDatabaseVersion},
    {AssetFlags::CMap, L"CMap file", readCMapVersion},
};

VersionReader versionReaderFor(const AssetEntry& asset)
{
    for (const VersionReader& reader : kContentReaders) {
        if (asset.has(reader.type))
            return reader;
    }
    return {AssetFlags::None, L"file", readResourceVersion};
}

std::vector<AssetEntry> readSortedAssets(const XMLParser& manifest)
{
    std::vector<AssetEntry> entries;
    for (const wchar_t* const query : {L"/Package/Assets/Asset", L"/Package/Assets/BlindCopy"}) {
        for (const XMLNode& element : manifest.getNodeListForXQuery(query))
            entries.push_back(readAssetEntry(element));
    }
    std::stable_sort(entries.begin(), entries.end(), ByTarget());
    return entries;
}

void logUnexpanded(const std::wstring& path)
{
    kLog.warn(L"Failed to expand token for path: '%s'", path);
}

/// What Windows calls the font in its list of installed fonts.
std::wstring fontValueName(const std::wstring& path)
{
    const std::wstring fileName = FileUtils::GetFileName(path);
    auto name = readFontFullName(path);
    if (!name) {
        kLog.warn(L"Cannot get full font name from font file %s", path);
        name = fileName.substr(0, fileName.rfind(L'.'));
    }
    return *name + (fileName.ends_with(L".otf") ? L" (OpenType)" : L" (TrueType)");
}

} // namespace

AssetCommandGenerator::Item AssetCommandGenerator::Item::below(const std::wstring& path) const
{
    const std::wstring_view rest = std::wstring_view(path).substr(source.size());
    return {{flags, path, appendPath(target, rest)}, appendPath(tokenizedTarget, rest)};
}

AssetCommandGenerator::AssetCommandGenerator(const JVProperty& properties, PlannedFolders& plannedFolders,
                                             InstalledPathEditor* installedPaths, CommandList& commands)
    : properties_(properties), plannedFolders_(plannedFolders), installedPaths_(installedPaths), commands_(commands),
      baseFlags_(flagIf(!assetsMayChangePermissions(properties), CommandFlags::NoPermissionChanges)),
      packageSources_(properties.getProperty(L"SourceFolder"))
{
}

CommandResult AssetCommandGenerator::generate(const XMLParser& manifest)
{
    kGeneratorLog.debug(L"Generating asset commands");
    for (const AssetEntry& entry : readSortedAssets(manifest)) {
        if (entry.has(AssetFlags::Ignored)) {
            kGeneratorLog.debug(L"Ignoring Asset command as ignore asset is set to true");
            continue;
        }
        const CommandResult result = generateForEntry(entry);
        if (failed(result) && !entry.has(AssetFlags::BlindCopy)) {
            kGeneratorLog.warn(L"Error in getting command. Error code: %d", result);
            return result;
        }
    }
    return CommandResult::Success;
}

CommandResult AssetCommandGenerator::generateForEntry(AssetEntry entry)
{
    if (entry.source.empty() || entry.target.empty()) {
        kLog.warn(L"Both source and target should be non-empty and valid");
        return CommandResult::BadArgument;
    }

    if (entry.has(AssetFlags::BlindCopy))
        resolveBlindCopySource(entry.source);
    if (!properties_.expandTokens(entry.source))
        logUnexpanded(entry.source);
    entry.source = removeTrailingSlash(entry.source);
    if (const CommandResult result = checkSource(entry); failed(result))
        return result;

    const DWORD attributes = GetFileAttributesW(entry.source.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        kLog.warn(L"Source '%s' doesn't exist", entry.source);
        return CommandResult::SourceMissing;
    }
    const bool isFolder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    if (!isFolder)
        entry.target = appendPath(entry.target, FileUtils::GetFileName(entry.source));

    // A token that is left over proves nothing, since real names hold brackets too.
    Item item{entry, entry.target};
    if (!properties_.expandTokens(item.target) || !isAbsolutePath(item.target))
        logUnexpanded(item.target);
    if (!isAbsolutePath(item.target))
        return item.has(AssetFlags::PerUser) ? CommandResult::Success : CommandResult::BadArgument;
    item.target = removeTrailingSlash(item.target);

    if (installedPaths_) {
        const std::wstring inArchive =
            FileUtils::GetRelativePath(properties_.getProperty(L"SourceFolder"), item.source);
        installedPaths_->placeAsset(FileUtils::NormalizePath(inArchive), item.tokenizedTarget, item.flags);
    }
    return isFolder ? createFolderCommands(item) : createFileCommands(item);
}

/// An asset's files are moved into the product and go with its uninstall, so they must be the package's own. A blind
/// copy leaves its source in place.
CommandResult AssetCommandGenerator::checkSource(const AssetEntry& entry)
{
    if (entry.has(AssetFlags::BlindCopy))
        return CommandResult::Success;
    switch (packageSources_.placeOf(entry.source)) {
    case SourcePlace::InPackage:
        return CommandResult::Success;
    case SourcePlace::ThroughLink:
        kLog.warn(L"Source '%s' leads out of the package through a link", entry.source);
        return CommandResult::BadArgument;
    case SourcePlace::Outside:
        break;
    }
    kLog.warn(L"Source '%s' is not part of the package", entry.source);
    return CommandResult::BadArgument;
}

/// An administrator may lay files for a package beside the product's description, in BlindCopy\<package>.
void AssetCommandGenerator::resolveBlindCopySource(std::wstring& source) const
{
    constexpr std::wstring_view kToken = L"[StagingFolder]";
    const std::size_t position = source.find(kToken);
    if (position == std::wstring::npos)
        return;

    std::wstring description;
    if (!properties_.getProperty(L"appJsonPath", description)) {
        kLog.trace(L"Failed to get AppJsonPath");
        return;
    }
    const std::wstring folder = appendPath(appendPath(getParentPath(description), L"BlindCopy"),
                                           properties_.getProperty(L"currentPackageName"));
    if (FileUtils::PathExists(folder))
        source.replace(position, kToken.size(), folder);
}

CommandResult AssetCommandGenerator::createFolderCommands(const Item& folder)
{
    if (moveWholeFolder(folder))
        return CommandResult::Success;

    // The walk passes over a folder that it cannot list without a word, except that it never calls that folder done.
    std::set<std::wstring> unfinished{folder.source};
    CommandResult result = CommandResult::Success;
    const auto visit = [&](const std::wstring& path, VisitKind kind) {
        if (kind == VisitKind::Link && !folder.has(AssetFlags::BlindCopy)) {
            kLog.warn(L"Source '%s' leads out of the package through a link", path);
            result = CommandResult::BadArgument;
        } else if (kind == VisitKind::File || (kind == VisitKind::Link && !FileUtils::IsDirectory(path))) {
            result = createFileCommands(folder.below(path));
        } else if (kind == VisitKind::Folder || kind == VisitKind::Link) {
            const Item subFolder = folder.below(path);
            if (moveWholeFolder(subFolder))
                return VisitResult::SkipFolder;
            plannedFolders_.planTargetFolder(subFolder.target);
            unfinished.insert(path);
        } else {
            unfinished.erase(path);
        }
        return failed(result) ? VisitResult::Stop : VisitResult::Continue;
    };
    findFilesRecursive(folder.source, visit, WalkDepth::Recursive);
    if (failed(result) || unfinished.empty())
        return result;
    kLog.warn(L"Source '%s' cannot be listed", *unfinished.begin());
    return CommandResult::SourceMissing;
}

/// False when the folder's files need a command each.
bool AssetCommandGenerator::moveWholeFolder(const Item& folder)
{
    if (folder.has(AssetFlags::CheckVersion | AssetFlags::Font | AssetFlags::BlindCopy) ||
        !plannedFolders_.canMoveWholeFolder(folder.target))
        return false;

    append<JV::MoveDirectoryCommand>(commands_, folder.source, folder.target, commandFlagsOf(folder));
    plannedFolders_.planTargetFolder(folder.target);
    return true;
}

CommandResult AssetCommandGenerator::createFileCommands(const Item& file)
{
    // A plain file replaces whatever is there, so it costs no look at the disk.
    const bool isInstalled =
        file.has(AssetFlags::CheckVersion | AssetFlags::UserPreference) && FileUtils::PathExists(file.target);

    if (isInstalled && file.has(AssetFlags::CheckVersion)) {
        if (const auto age = compareWithInstalled(file); age != Age::Newer) {
            kLog.debug(L"Skipping versioned file installation as same or higher versioned is already installed. Source "
                       L"File: '%s'. Installed file: '%s'",
                       file.source, file.target);
            if (age == Age::Older && installedPaths_)
                installedPaths_->disown(file.tokenizedTarget);
            return age ? CommandResult::Success : CommandResult::VersionUnreadable;
        }
    }
    if (isInstalled && file.has(AssetFlags::UserPreference))
        return CommandResult::Success;

    if (file.has(AssetFlags::Font))
        return createFontCommands(file);
    if (file.has(AssetFlags::BlindCopy))
        append<JV::BlindCopyCommand>(commands_, file.source, file.target, commandFlagsOf(file));
    else
        append<JV::MoveFileCommand>(commands_, file.source, file.target, commandFlagsOf(file));
    return CommandResult::Success;
}

CommandResult AssetCommandGenerator::createFontCommands(const Item& font)
{
    const CommandFlags flags = commandFlagsOf(font) | CommandFlags::Overwrite;
    const bool isInstalled = existsAfterRepair(font.target);
    if (isInstalled)
        append<JV::FontCommand>(commands_, font.target, JV::FontChange::Remove);
    if (font.has(AssetFlags::BlindCopy))
        append<JV::BlindCopyCommand>(commands_, font.source, font.target, flags);
    else
        append<JV::CopyFileCommand>(commands_, font.source, font.target, flags, isInstalled);
    append<JV::FontCommand>(commands_, font.target, JV::FontChange::Add, flags);

    // Windows looks for a bare file name in its own fonts folder.
    const bool isInFontsFolder = font.tokenizedTarget.starts_with(L"[FontsFolder]");
    const RegistryEntry registration{
        .path = kFontsKey,
        .name = fontValueName(font.source),
        .data = {L"REG_SZ", isInFontsFolder ? FileUtils::GetFileName(font.source) : font.target},
        .isPermanent = font.has(AssetFlags::Permanent),
    };
    const CommandResult result = RegistryCommandGenerator(properties_).addEntry(registration, commands_);
    if (failed(result))
        kLog.warn(L"Error in getting registry commands. Error code: %d", result);
    return result;
}

/// The age of the package's file. Empty when that has no version; an installed file without one is the oldest.
std::optional<AssetCommandGenerator::Age> AssetCommandGenerator::compareWithInstalled(const Item& file) const
{
    if (file.has(AssetFlags::Font | AssetFlags::Color) && isFileLocked(file.target)) {
        kLog.warn(
            L"Asset(versioned) File in target location '%s' is locked by another application. Skipping replacement",
            file.target);
        return Age::Same;
    }

    const VersionReader reader = versionReaderFor(file);
    const auto offered = reader.read(file.source);
    if (!offered) {
        kLog.warn(L"Error in reading %s version of source: '%s'", reader.subject, file.source);
        return std::nullopt;
    }
    const AssetVersion installed = reader.read(file.target).value_or(AssetVersion{});
    if (*offered == installed)
        return Age::Same;
    return *offered > installed ? Age::Newer : Age::Older;
}

CommandFlags AssetCommandGenerator::commandFlagsOf(const Item& item) const
{
    return baseFlags_ | flagIf(item.has(AssetFlags::Permanent), CommandFlags::Permanent) |
           flagIf(item.has(AssetFlags::UserPreference), CommandFlags::UserPreference) |
           flagIf(item.has(AssetFlags::PerUser), CommandFlags::PerUser);
}
