#include "catalogue/metadata/ProductInfo.h"

#include "catalogue/product/ApplicationManager.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"
#include "platform/product/ArpEntry.h"
#include "platform/system/OSUtils.h"
#include "platform/tokens/FolderProperties.h"

#include <algorithm>

namespace {

constexpr LogChannel kLog{L"Felko", L"ProductInfo"};

template <typename... Args>
bool refuse(LogFormat<Args...> reason, const Args&... args)
{
    kLog.fatal(reason, args...);
    return false;
}

bool suitsThisMachine(const std::wstring& platform)
{
    const std::wstring osName = OSUtils::GetCurrentOSName(OSUtils::GetCurrentOSVersion());
    if (contains(osName, L"Windows") && !contains(platform, L"win"))
        return refuse(L"Current OS(%s) Platform(%s) do not match", osName, platform);
    if ((platform == L"winarm64" || platform == L"macarm64") && !OSUtils::IsArm64())
        return refuse(L"Current Platform(%s) and Architecture (x86) do not match", platform);
    return true;
}

template <typename Record, typename Predicate>
Record* findFirst(const std::vector<std::unique_ptr<Record>>& records, Predicate fits)
{
    const auto found = std::ranges::find_if(records, [&](const auto& record) { return fits(*record); });
    return found == records.end() ? nullptr : found->get();
}

} // namespace

ProductInfo::ProductInfo(ApplicationManager& product) : product_(product)
{
    makeCaseInsensitive();
}

bool ProductInfo::sanityCheck()
{
    if (getSapCode().empty() || getTirskVersion().empty())
        return refuse(L"SapCode or Version can't be empty");
    if (!FileUtils::IsPlainName(getSapCode()) || !FileUtils::IsPlainName(getTirskVersion()))
        return refuse(L"SapCode '%s' or Version '%s' can't be used as a file name", getSapCode(), getTirskVersion());
    if (getProductPlatform().empty())
        return refuse(L"Platform can't be empty");
    if (!suitsThisMachine(getProductPlatform()))
        return false;
    if (packages.empty())
        return refuse(L"There is no package to install");
    if (installDir_.empty())
        return refuse(L"Install directory can't be empty");
    if (getBaseVersion().empty())
        return refuse(L"Base Version can't be empty");

    for (const auto& package : packages) {
        if (!package->sanityCheck())
            return refuse(L"Sanity check failed for package '%s'", package->getDisplayText());
    }
    return true;
}

void ProductInfo::setInstallDir(std::wstring_view folder)
{
    if (folder.empty())
        return;
    installDir_ = FileUtils::NormalizePath(folder);
    setProperty(L"INSTALLDIR", installDir_);
}

std::wstring ProductInfo::getProductKey() const
{
    const std::wstring& sapCode = getSapCode().empty() ? product_.sapCode() : getSapCode();
    const std::wstring& version = getTirskVersion().empty() ? product_.requestedVersion() : getTirskVersion();
    const std::wstring platform = getProductPlatform().empty() ? product_.getPlatform() : getProductPlatform();

    return arpKeyName(sapCode, version, platform);
}

std::wstring ProductInfo::getAppLaunchPath() const
{
    const std::wstring& path = getProperty(L"AppLaunchUsingProcessorFamily");
    if (path.empty())
        return getProperty(L"AppLaunch");

    JVProperty folders;
    folders.makeCaseInsensitive();
    registerPathTokenProperties(folders, FolderView::Bits64);
    folders.setProperty(L"INSTALLDIR", product_.getProperty(L"INSTALLDIR"));
    return folders.expandString(path);
}

PackageInfo* ProductInfo::findPackageByName(std::wstring_view name) const
{
    return findFirst(packages, [&](const PackageInfo& package) { return package.getPackageName() == name; });
}

const ModuleInfo* ProductInfo::findModuleById(std::wstring_view id) const
{
    return findFirst(modules, [&](const ModuleInfo& module) { return module.getIdOfModule() == id; });
}

const ModuleInfo* ProductInfo::findModuleOf(const PackageInfo& package) const
{
    return findFirst(modules, [&](const ModuleInfo& module) { return module.holds(package); });
}

bool ProductInfo::readConflictingProcessXml(std::wstring_view xml)
{
    auto records = ::readConflictingProcessXml(xml);
    if (!records) {
        kLog.warn(L"Unable to parse conflicting process XML '%s'", xml);
        return false;
    }
    conflictingProcesses = std::move(*records);
    return true;
}
