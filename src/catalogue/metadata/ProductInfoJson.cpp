#include "catalogue/metadata/ProductInfo.h"

#include "catalogue/metadata/Json.h"
#include "core/text/Strings.h"
#include "core/xml/XMLParser.h"

namespace {

/// Keeps each block of settings for the product's own programs as one XML text.
void readConfigurationBlocks(const Json::Value& root, JVProperty& product)
{
    for (const char* block : {"OstrelConfig", "DerqPluginConfig"}) {
        const PropertyMap members = jsonMembersToMap(root, block);
        if (members.empty())
            continue;

        const std::wstring key = fromUTF8String(block);
        XMLParser document;
        document.initWithXMLString(concat(L"<", key, L"/>"));
        for (const auto& [name, value] : members)
            document.addChildToNode(name, value, document.getRootNode());
        product.setProperty(key, document.getXMLString().value_or(L""));
    }
}

void readExternalUrls(const Json::Value& root, JVProperty& product)
{
    for (const char* path : {"SystemRequirement.ExternalUrl.Prod", "SystemRequirement.ExternalUrl.Stage"}) {
        const PropertyMap table = FelkoHelperUtils::readLanguageTable(root, path);
        if (const auto forAllLanguages = table.find(L"mul"); forAllLanguages != table.end())
            product.setProperty(fromUTF8String(path), forAllLanguages->second);
    }
}

OsVersionRange readRange(const Json::Value& range)
{
    return {jsonValueToWString(range, "min"), jsonValueToWString(range, "max")};
}

std::vector<OsVersionRange> readOsVersionRanges(const Json::Value& root)
{
    std::vector<OsVersionRange> ranges;
    if (auto range = readRange(jsonLookup(root, "SystemRequirement.OsVersion"));
        !range.min.empty() || !range.max.empty())
        ranges.push_back(std::move(range));
    for (const Json::Value& range : jsonList(root, "SystemRequirement.SupportedOsVersionRange"))
        ranges.push_back(readRange(range));
    return ranges;
}

std::vector<ConflictingProcessInfo> readConflictingProcesses(const Json::Value& root)
{
    std::vector<ConflictingProcessInfo> records;
    for (std::wstring& expression : jsonArrayToStrings(root, "conflictingProcesses.process"))
        records.push_back({.RegularExpression = std::move(expression)});

    for (const Json::Value& record : jsonList(root, "ConflictingProcesses.ConflictingProcess")) {
        records.push_back({
            .RegularExpression = jsonMemberText(record, "RegularExpression"),
            .ProcessDisplayName = jsonMemberText(record, "ProcessDisplayName"),
            .RelativePath = jsonMemberText(record, "RelativePath"),
            .ParentRegularExpression = jsonMemberText(record, "ParentRegularExpression"),
            .ParentDisplayName = jsonMemberText(record, "ParentDisplayName"),
            .headless = jsonMemberText(record, "headless"),
            .forceKillAllowed = jsonMemberText(record, "forceKillAllowed"),
            .zervaOwned = jsonMemberText(record, "zervaOwned"),
        });
    }
    return records;
}

} // namespace

void ProductInfo::parseApplicationJson(const Json::Value& root)
{
    setProperties(jsonMembersToMap(root));
    if (getTirskVersion().empty())
        setProperty(L"TirskVersion", getProductVersion());
    setProperties(jsonMembersToMap(root, "Cdn", JsonKeys::Paths));
    setProperties(jsonMembersToMap(root, "SystemRequirement.CheckCompatibility", JsonKeys::Paths));
    readConfigurationBlocks(root, *this);
    readExternalUrls(root, *this);

    for (const Json::Value& dependency : jsonList(root, "SoftDependencies.Dependency"))
        softDependencies.push_back(jsonMemberText(dependency, "SAPCode"));
    for (const Json::Value& language : jsonList(root, "SupportedLanguages.Language"))
        supportedLocales.insert(jsonValueToWString(language, "locale"));

    const Json::Value& runtimes = jsonLookup(root, "SystemRequirement.MicrosoftVcRuntimeList");
    vcRuntimesWin32 = jsonValueToWString(runtimes, "win32");
    vcRuntimesWin64 = jsonValueToWString(runtimes, "win64");
    vcRuntimesWinArm64 = jsonValueToWString(runtimes, "winarm64");

    osVersionRanges = readOsVersionRanges(root);
    conflictingProcesses = readConflictingProcesses(root);

    const Json::Value& folder = jsonLookup(root, "InstallDir");
    setInstallDir(jsonMemberText(folder, "value"));
    if (const std::wstring isFixed = jsonMemberText(folder, "isFixed"); !isFixed.empty())
        setProperty(L"isInstallDirFixed", isFixed);

    // Modules name packages, so those come first.
    for (const Json::Value& package : jsonList(root, "packages.package"))
        packages.emplace_back(std::make_unique<PackageInfo>(*this))->parseJson(package);
    for (const Json::Value& module : jsonList(root, "modules.module"))
        modules.emplace_back(std::make_unique<ModuleInfo>(*this))->parseJson(module);
}
