#include "commands/CommandGenerator.h"

#include "commands/GeneratorLog.h"
#include "commands/assets/AssetCommandGenerator.h"
#include "commands/manifest/FolderTokens.h"
#include "commands/manifest/InstallProperties.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"

#include <new>

namespace {

template <typename Generation>
CommandResult generateWithinMemory(Generation generation)
{
    try {
        return generation();
    } catch (const std::bad_alloc&) {
        kGeneratorLog.warn(L"Your system may be running low on memory. Please close all applications, restart the "
                           L"system and retry. Error: %d",
                           CommandResult::OutOfMemory);
        return CommandResult::OutOfMemory;
    }
}

} // namespace

CommandResult generateCommands(const std::wstring& manifestPath, const JVProperty& properties, CommandList& commands,
                               AssetPathIndex* index)
{
    return generateWithinMemory(
        [&] { return CommandGenerator(properties, commands, index).processLumx(manifestPath); });
}

CommandResult generateCommandsFromXml(const std::wstring& xml, const std::wstring& name, const JVProperty& properties,
                                      CommandList& commands)
{
    return generateWithinMemory([&] { return CommandGenerator(properties, commands, nullptr).processXml(xml, name); });
}

CommandGenerator::CommandGenerator(const JVProperty& properties, CommandList& commands, AssetPathIndex* index)
    : properties_(properties), commands_(commands), is64_(uses64BitRegistry(properties)),
      flags_(flagIf(!elementsMayChangePermissions(properties), CommandFlags::NoPermissionChanges)),
      deletions_(properties, protectedPaths_)
{
    if (index)
        installedPaths_.emplace(*index, properties);
}

CommandGenerator::ElementGenerator CommandGenerator::generatorFor(std::wstring_view tag)
{
    static constexpr std::pair<std::wstring_view, ElementGenerator> kGenerators[] = {
        {L"DeleteFile", &CommandGenerator::collectDelete},
        {L"DeleteDirectory", &CommandGenerator::collectDelete},
        {L"MoveFile", &CommandGenerator::generateMove},
        {L"LocalizeFileName", &CommandGenerator::generateLocalizeFileName},
        {L"Permission", &CommandGenerator::generatePermission},
        {L"Touch", &CommandGenerator::generateTouch},
        {L"InstallUserPref", &CommandGenerator::generateInstallUserPref},
        {L"Shortcut", &CommandGenerator::generateShortcut},
        {L"LocalizeDisplayName", &CommandGenerator::generateLocalizeDisplayName},
        {L"FolderIcon", &CommandGenerator::generateFolderIcon},
        {L"DeleteFont", &CommandGenerator::generateDeleteFont},
        {L"Registry", &CommandGenerator::generateRegistry},
        {L"DeleteRegistryKey", &CommandGenerator::generateDeleteRegistryKey},
        {L"DeleteRegistryValue", &CommandGenerator::generateDeleteRegistryValue},
        {L"RunProgram", &CommandGenerator::generateRunProgram},
        {L"UninstallCommand", &CommandGenerator::generateUninstallCommand},
        {L"AddUWPAppx", &CommandGenerator::generateAddUWPAppx},
    };
    for (const auto& [name, generator] : kGenerators) {
        if (name == tag)
            return generator;
    }
    return nullptr;
}

CommandResult CommandGenerator::processLumx(const std::wstring& manifestPath)
{
    return processManifest(manifest_.initWithXMLPath(manifestPath), manifestPath);
}

CommandResult CommandGenerator::processXml(const std::wstring& xml, const std::wstring& name)
{
    return processManifest(manifest_.initWithXMLString(xml), name);
}

CommandResult CommandGenerator::processManifest(bool isLoaded, const std::wstring& manifestPath)
{
    if (!isLoaded) {
        kGeneratorLog.warn(L"Invalid/Corrupt/Non-Existent lumx path: '%s'. Error code: %d", manifestPath,
                           CommandResult::BadManifest);
        return CommandResult::BadManifest;
    }

    if (const CommandResult result = generateAssets(manifestPath); failed(result))
        return result;
    if (const CommandResult result = generateElements(manifestPath); failed(result))
        return result;
    deletions_.generateDeleteCommands(commands_);
    return CommandResult::Success;
}

CommandResult CommandGenerator::generateAssets(const std::wstring& manifestPath)
{
    if (isUninstalling(properties_))
        return CommandResult::Success;

    constexpr wchar_t kAssets[] = L"/Package/Assets";
    if (!manifest_.nodeExistsXQuery(kAssets)) {
        kGeneratorLog.warn(L"Asset tag '%s' is missing from package xml '%s'", kAssets, manifestPath);
        return CommandResult::Success;
    }
    InstalledPathEditor* const installedPaths = installedPaths_ ? &*installedPaths_ : nullptr;
    return AssetCommandGenerator(properties_, plannedFolders_, installedPaths, commands_).generate(manifest_);
}

CommandResult CommandGenerator::generateElements(const std::wstring& manifestPath)
{
    const XMLNode package = manifest_.getRootNode();
    if (package.name() != L"Package")
        return CommandResult::Success;

    // An uninstall removes as much as it can.
    const bool stopsAtFailure = !isUninstalling(properties_);

    const XMLNodeList elements = package.child(L"Commands").children();
    for (std::size_t index = 0; index < elements.size(); ++index) {
        const std::wstring tag = elements[index].name();
        const ElementGenerator generator = generatorFor(tag);
        if (!generator) {
            kGeneratorLog.warn(L"Invalid command '%s' from package xml '%s'", tag, manifestPath);
            continue;
        }
        kGeneratorLog.trace(L"Creating commmand '%s' at index '%d' ", tag, index);
        if (const CommandResult result = (this->*generator)(elements[index]); failed(result) && stopsAtFailure)
            return result;
    }
    return CommandResult::Success;
}

std::wstring CommandGenerator::expandPath(std::wstring text) const
{
    return removeTrailingSlash(properties_.expandString(std::move(text)));
}

std::wstring CommandGenerator::expandPlacePath(std::wstring text) const
{
    std::wstring path = expandPath(std::move(text));
    if (path.empty() || isAbsolutePath(path))
        return path;
    const std::wstring& installFolder = properties_.getProperty(L"InstallDir");
    if (!isAbsolutePath(installFolder)) {
        kGeneratorLog.warn(L"Failed to expand token for path: '%s'", path);
        return {};
    }
    return FileUtils::JoinPath(installFolder, path);
}

std::optional<std::wstring> CommandGenerator::expandAbsolutePath(std::wstring text) const
{
    const std::wstring path = expandPath(std::move(text));
    if (isAbsolutePath(path))
        return standardPath(path);
    kGeneratorLog.warn(L"Failed to expand token for path: '%s'", path);
    return std::nullopt;
}
