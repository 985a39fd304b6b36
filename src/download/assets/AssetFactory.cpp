#include "download/assets/AssetFactory.h"

#include "core/log/LoggerHolder.h"
#include "download/zip/UnzipHandler.h"

namespace zerva::PackageDownloadManager {
namespace {

constexpr const wchar_t* kComponent = L"AssetFactory";

class BinaryAsset final : public AssetBase {
public:
    ActionResult unzip() override { return ActionResult::Failed; }
};

class ZIPAsset final : public AssetBase {
public:
    ActionResult unzip() override
    {
        constexpr int kAttempts = 3;
        UnzipHandler zip;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            if (zip.openZipExclusive(getLocalPath()) && zip.extractAll(getExtractFolder()))
                return ActionResult::Done;
        }
        getPDMLogger().warn(L"ZIPAsset", L"Error in unZip even after %d attempts. Source Package to unzip was: %s",
                            kAttempts, getLocalPath());
        getPDMLogger().warn(L"ZIPAsset", L"Error in creating the process for extraction.");
        return ActionResult::Failed;
    }
};

std::unique_ptr<AssetBase> assetOfType(const std::wstring& type)
{
    if (type == L"BINARY")
        return std::make_unique<BinaryAsset>();
    if (type == L"ZIP")
        return std::make_unique<ZIPAsset>();
    getPDMLogger().warn(kComponent, L"The type %s does not correspond to any asset type", type);
    return nullptr;
}

} // namespace

std::unique_ptr<AssetBase> AssetFactory::createAsset(const XMLNode& element, const std::wstring& baseURL)
{
    const XMLNode type = element.child(L"asset_type");
    std::unique_ptr<AssetBase> asset = type ? assetOfType(type.text()) : nullptr;
    if (asset && !asset->initialize(element, baseURL)) {
        getPDMLogger().warn(kComponent, L"The asset initialization failed");
        return nullptr;
    }
    return asset;
}

} // namespace zerva::PackageDownloadManager
