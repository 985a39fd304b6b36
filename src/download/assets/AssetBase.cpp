#include "download/assets/AssetBase.h"

#include "core/Settings.h"
#include "core/log/LoggerHolder.h"
#include "core/text/Strings.h"
#include "download/assets/ActionFactory.h"
#include "download/assets/ManifestNumber.h"

namespace zerva::PackageDownloadManager {
namespace {

template <typename... Args>
bool refuseAsset(LogFormat<Args...> reason, const Args&... args) noexcept
{
    getPDMLogger().warn(L"Asset", reason, args...);
    return false;
}

/// Older manifests name the publisher's own download servers by their plain addresses.
std::wstring withSecureDownloadHost(const std::wstring& url)
{
    const auto isPlainAddressOf = [&](std::wstring_view host) {
        return !host.empty() && contains(url, host) && !contains(url, L"https");
    };
    if (isPlainAddressOf(Settings::kDownloadHost)) {
        return replaceAll(replaceAll(url, L"http", L"https"), Settings::kDownloadHostLabel,
                          Settings::kSecureDownloadHostLabel);
    }
    return isPlainAddressOf(Settings::kStagingDownloadHost) ? replaceAll(url, L"http", L"https") : url;
}

} // namespace

bool AssetBase::initialize(const XMLNode& element, const std::wstring& baseURL)
{
    return readValidationDataPath(element, baseURL) && readAssetPath(element, baseURL) && readNumbers(element) &&
           readActions(element);
}

void AssetBase::setLocalPaths(std::wstring localPath, std::wstring extractFolder) noexcept
{
    localPath_ = std::move(localPath);
    extractFolder_ = std::move(extractFolder);
}

ActionResult AssetBase::executeActions()
{
    for (auto next = actions_.upper_bound(lastActionDone_); next != actions_.end(); ++next) {
        const ActionResult result = next->second->execute(*this);
        if (result == ActionResult::Failed)
            lastActionDone_ = 0;
        if (result != ActionResult::Done)
            return result;
        lastActionDone_ = next->first;
    }
    return ActionResult::Done;
}

bool AssetBase::readValidationDataPath(const XMLNode& element, const std::wstring& baseURL)
{
    const XMLNode urls = element.child(L"validation_urls");
    if (const XMLNode relative = element.child(L"validation_data_rel_url")) {
        validationDataPath_ = baseURL + relative.text();
    } else if (const XMLNode type2 = urls.child(L"type2")) {
        validationDataPath_ = type2.text();
        getPDMLogger().info(L"Using Type2 validation URL");
    } else if (const XMLNode type1 = urls.child(L"type1")) {
        validationDataPath_ = type1.text();
        getPDMLogger().info(L"Using Type1 validation URL");
    } else if (const XMLNode absolute = element.child(L"validation_data")) {
        validationDataPath_ = absolute.text();
    } else {
        return refuseAsset(L"Neither relative nor absolute Validation data not found for asset.");
    }
    return true;
}

bool AssetBase::readAssetPath(const XMLNode& element, const std::wstring& baseURL)
{
    if (const XMLNode relative = element.child(L"asset_rel_path"))
        assetPath_ = baseURL + relative.text();
    else if (const XMLNode absolute = element.child(L"asset_path"))
        assetPath_ = withSecureDownloadHost(absolute.text());
    else
        return refuseAsset(L"Neither relative nor absolute Asset path not found for asset.");
    return true;
}

bool AssetBase::readNumbers(const XMLNode& element)
{
    const XMLNode sequenceNumber = element.child(L"sequence_no");
    if (!sequenceNumber)
        return refuseAsset(L"Sequence number is not found or is invalid");
    sequenceNumber_ = manifestNumberOf<std::uint32_t>(sequenceNumber);
    if (sequenceNumber_ == 0)
        return refuseAsset(L"Sequence number (%s) is invalid", sequenceNumber.text());

    const XMLNode size = element.child(L"asset_size");
    if (!size)
        return refuseAsset(L"Asset size not specified for asset");
    size_ = manifestNumberOf<std::uint64_t>(size);
    return size_ != 0 || refuseAsset(L"Specified asset size (%s) is invalid", size.text());
}

bool AssetBase::readActions(const XMLNode& element)
{
    for (const XMLNode& child : element.child(L"actions").childElements()) {
        if (child.name() != L"action")
            continue;
        std::unique_ptr<ActionBase> action = ActionFactory::createAction(child);
        if (!action)
            return refuseAsset(L"Actions specified for asset are invalid");
        const std::uint32_t sequenceNumber = action->getSequenceNumber();
        actions_[sequenceNumber] = std::move(action);
    }
    return true;
}

} // namespace zerva::PackageDownloadManager
