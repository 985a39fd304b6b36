#include "catalogue/product/PackageCommands.h"

#include "catalogue/product/ApplicationManager.h"
#include "commands/CommandGenerator.h"
#include "platform/crypto/Digests.h"
#include "platform/tokens/FolderProperties.h"

JVProperty makeCommandProperties(const PackageInfo& package)
{
    const std::wstring& processorFamily = package.getProperty(L"ProcessorFamily");
    JVProperty properties = package.product().copyProperties();
    removePathTokenProperties(properties);
    registerPathTokenProperties(properties, folderViewFor(processorFamily));

    const ProductInfo& build = package.parent();
    properties.setProperty(L"InstallDir", build.installDir());
    properties.setProperty(L"InstallLang", build.getInstallLanguage());
    properties.setProperty(L"Platform", build.getProductPlatform());
    properties.setProperty(L"ProcessorFamily", processorFamily);
    properties.setProperty(L"SetPermission", L"true");
    return properties;
}

JVProperty makeStoredCommandProperties(const PackageInfo& package)
{
    JVProperty properties = makeCommandProperties(package);
    properties.setProperty(L"uninstall", L"1");
    return properties;
}

std::optional<CommandList> loadStoredCommands(const PackageInfo& package, StoredManifestKind kind,
                                              const JVProperty& properties, const LogChannel& log)
{
    const bool isRepair = kind == StoredManifestKind::Repair;
    const StoredManifest& manifest = isRepair ? package.repairManifest : package.uninstallManifest;
    const wchar_t* purpose = isRepair ? L"repair" : L"uninstall";

    if (!FelkoHelperUtils::validateLumxData(manifest.path, manifest.sha1, manifest.sha256)) {
        log.warn(L"Unable to match %s xml hash for package '%s' for file '%s', Warning (Code = %d)", purpose,
                 package.getPackageName(), manifest.path, Status::StoredManifestAltered);
        return std::nullopt;
    }

    CommandList commands;
    if (const CommandResult result = generateCommands(manifest.path, properties, commands); failed(result))
        log.warn(L"Warning (Code = %d) generating command from %s lumx '%s'",
                 FelkoHelperUtils::mapCommandErrorCode(result), purpose, manifest.path);
    return commands;
}
