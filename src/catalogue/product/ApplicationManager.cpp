#include "catalogue/product/ApplicationManager.h"

#include "catalogue/product/ExtractDirectory.h"
#include "core/text/Strings.h"

#include <algorithm>

namespace {

/// The request only proposed these; the run has settled them since, and records them.
constexpr std::wstring_view kSettledByTheRun[] = {L"installDir", L"installLanguage", L"installType"};

/// What the commands of a package know the run by.
const wchar_t* nameForCommands(WorkflowType type)
{
    switch (type) {
    case WorkflowType::Update:
        return L"update";
    case WorkflowType::Uninstall:
        return L"uninstall";
    case WorkflowType::Download:
        return L"download";
    default:
        return L"install";
    }
}

} // namespace

ApplicationManager::ApplicationManager(ProductSetup setup, ProgressSink& progress, RunState& state)
    : setup_(std::move(setup)), progress_(progress), state_(state)
{
    properties_.makeCaseInsensitive();
    setWorkflowType(setup_.workflowType);
}

ApplicationManager::~ApplicationManager()
{
    discardWorkFolders();
}

void ApplicationManager::discardWorkFolders()
{
    if (!productInfo_ || workflowType() == WorkflowType::Download)
        return;

    for (const auto& package : productInfo_->packages) {
        if (package->ownsDownloadDir)
            deleteWorkFolder(std::exchange(package->downloadDir, {}));
        deleteWorkFolder(std::exchange(package->extractDir, {}));
    }
}

void ApplicationManager::setWorkflowType(WorkflowType type)
{
    workflowType_ = type;
    setProperty(L"workflowType", nameForCommands(type));
}

std::wstring ApplicationManager::getProperty(std::wstring_view key) const
{
    const NamedLockGuard guard(lock_);
    return properties_.getProperty(key);
}

std::wstring ApplicationManager::getExpandedProperty(std::wstring_view key) const
{
    const NamedLockGuard guard(lock_);
    return properties_.getExpandedProperty(key);
}

JVProperty ApplicationManager::copyProperties() const
{
    const NamedLockGuard guard(lock_);
    return properties_;
}

void ApplicationManager::setProperty(std::wstring_view key, std::wstring_view value)
{
    const NamedLockGuard guard(lock_);
    properties_.setProperty(key, value);
}

void ApplicationManager::setProperties(const PropertyMap& properties)
{
    const NamedLockGuard guard(lock_);
    properties_.setProperties(properties);
}

void ApplicationManager::applyResumeSettings(const JVProperty& settings)
{
    setProperties(withoutKeys(settings.getAllProperties(), kSettledByTheRun));
}

PropertyMap ApplicationManager::withoutKeys(PropertyMap properties, std::span<const std::wstring_view> keys)
{
    std::erase_if(properties, [&](const auto& property) {
        return std::ranges::any_of(keys, [&](std::wstring_view key) { return equalsNoCase(key, property.first); });
    });
    return properties;
}

const ProductInfo* ApplicationManager::describingInfo() const noexcept
{
    return productInfo_ ? productInfo_.get() : installedProductInfo_.get();
}

std::wstring ApplicationManager::getBaseVersion() const
{
    const ProductInfo* info = describingInfo();
    return info && !info->getBaseVersion().empty() ? info->getBaseVersion() : requestedVersion();
}

std::wstring ApplicationManager::getProductVersion() const
{
    const ProductInfo* info = describingInfo();
    return info ? info->getProductVersion() : std::wstring();
}

bool ApplicationManager::getIsNonVyProduct() const
{
    const ProductInfo* info = describingInfo();
    return info && info->getProperty(L"isNonVyProduct") == L"true";
}

bool ApplicationManager::getIsUWPProduct() const
{
    const ProductInfo* info = describingInfo();
    return info && info->getIsUWPProduct();
}
