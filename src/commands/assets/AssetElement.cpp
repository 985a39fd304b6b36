#include "commands/assets/AssetElement.h"

#include "commands/manifest/FolderTokens.h"
#include "commands/manifest/ManifestElement.h"
#include "platform/fs/FileUtils.h"

namespace {

constexpr std::pair<const wchar_t*, AssetFlags> kSwitches[] = {
    {L"checkVersionBeforeInstall", AssetFlags::CheckVersion},
    {L"isRecursiveDelete", AssetFlags::RecursiveDelete},
    {L"isPermanent", AssetFlags::Permanent},
    {L"isUserPreferences", AssetFlags::UserPreference},
    {L"ignoreAsset", AssetFlags::Ignored},
};

constexpr std::pair<std::wstring_view, AssetFlags> kAssetTypes[] = {
    {L"Font", AssetFlags::Font}, {L"Color", AssetFlags::Color},
    {L"jsx", AssetFlags::Jsx},   {L"UnicodeMap", AssetFlags::UnicodeMap},
    {L"ICU", AssetFlags::Icu},   {L"FontDatabase", AssetFlags::FontDatabase},
    {L"CMap", AssetFlags::CMap},
};

} // namespace

AssetEntry readAssetEntry(const XMLNode& element)
{
    AssetEntry entry{.source = FileUtils::NormalizePath(childOrAttributeText(element, L"source")),
                     .target = FileUtils::NormalizePath(childOrAttributeText(element, L"target"))};

    for (const auto& [key, flag] : kSwitches)
        entry.flags |= flagIf(isTrue(childOrAttributeText(element, key)), flag);

    const std::wstring type = childOrAttributeText(element, L"AssetType");
    for (const auto& [name, flag] : kAssetTypes)
        entry.flags |= flagIf(type == name, flag);

    entry.flags |= flagIf(element.name() == L"BlindCopy", AssetFlags::BlindCopy);
    entry.flags |= flagIf(namesPerUserFolder(entry.target) || namesSharedDataFolder(entry.target), AssetFlags::PerUser);
    return entry;
}
