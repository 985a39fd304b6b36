#include "catalogue/metadata/PackageInfo.h"

#include "catalogue/metadata/Json.h"
#include "catalogue/product/ApplicationManager.h"
#include "core/Settings.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "platform/crypto/Signatures.h"
#include "platform/fs/FileUtils.h"

#include <algorithm>
#include <limits>

namespace {

constexpr LogChannel kLog{L"Felko", L"ProductInfo"};

/// Numbers the packages that bring no sequence number of their own, across all products and runs.
constinit std::atomic<std::int32_t> checkedPackages = 0;

} // namespace

PackageInfo::PackageInfo(ProductInfo& parent) : parent_(parent)
{
    makeCaseInsensitive();
}

ApplicationManager& PackageInfo::product() const noexcept
{
    return parent_.product();
}

void PackageInfo::parseJson(const Json::Value& package)
{
    setProperties(jsonMembersToMap(package));
    if (getProperty(L"Type").empty())
        setProperty(L"Type", L"noncore");
    setProperty(L"ValidationURLType2", jsonMemberText(jsonLookup(package, "ValidationURLs"), "TYPE2"));

    for (const Json::Value& feature : jsonList(package, "Features.Feature")) {
        if (std::wstring name = jsonMemberText(feature, "Name"); !name.empty())
            features.insert(std::move(name));
    }
}

bool PackageInfo::sanityCheck()
{
    if (!FileUtils::IsPlainName(getPackageName()) || !FileUtils::IsPlainName(getStagingName()))
        return false;
    if (getPackageVersion().empty())
        setProperty(L"PackageVersion", parent_.getTirskVersion());
    if (!FileUtils::IsPlainName(getPackageVersion()) || downloadSize() == 0)
        return false;

    if (getProperty(L"ProcessorFamily").empty())
        setProperty(L"ProcessorFamily", contains(parent_.getProductPlatform(), L"64") ? L"64-bit" : L"32-bit");

    const std::int32_t position = ++checkedPackages;
    if (installSequenceNumber() == 0)
        setProperty(L"InstallSequenceNumber", intToWString(position));
    return true;
}

const std::wstring& PackageInfo::getStagingName() const
{
    const std::wstring& alias = getProperty(L"AliasPackageName");
    return alias.empty() ? getPackageName() : alias;
}

std::wstring PackageInfo::getDisplayText() const
{
    return concat(L"(Name: ", getPackageName(), L" Version: ", getPackageVersion(), L")");
}

bool PackageInfo::is64Bit() const
{
    return contains(getProperty(L"ProcessorFamily"), L"64");
}

std::uint64_t PackageInfo::downloadSize() const
{
    return StringUtils::StringToSize(getProperty(L"DownloadSize"));
}

std::uint64_t PackageInfo::extractSize() const
{
    return StringUtils::StringToSize(getProperty(L"ExtractSize"));
}

std::int32_t PackageInfo::installSequenceNumber() const
{
    using Limits = std::numeric_limits<std::int32_t>;
    const std::int64_t number = StringUtils::DecimalToNumber(getProperty(L"InstallSequenceNumber"));
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(number, Limits::min(), Limits::max()));
}

bool PackageInfo::verifyPackageZip() const
{
    if (const std::wstring& signature = getProperty(L"PackageValidation"); !signature.empty())
        return verifyPackageFileSignature(loadPublicKey(Settings::kPackagePublicKey).parts, archivePath, signature);
    if (!product().isDependency())
        return false;

    kLog.info(L"Package Validation GUID for package %s empty, ignoring the package Validation GUID, since it's a "
              L"dependency from older builder",
              getPackageName());
    return true;
}

void PackageInfo::setTaskDuration(TaskKind kind, std::chrono::seconds duration) noexcept
{
    taskSeconds_[toUnderlying(kind)] = duration.count();
}

std::chrono::seconds PackageInfo::taskDuration(TaskKind kind) const noexcept
{
    return std::chrono::seconds(taskSeconds_[toUnderlying(kind)].load());
}

bool compareInstallSequenceAscending(const PackageInfo& a, const PackageInfo& b)
{
    return a.installSequenceNumber() < b.installSequenceNumber();
}

bool compareInstallSequenceDescending(const PackageInfo& a, const PackageInfo& b)
{
    return a.installSequenceNumber() > b.installSequenceNumber();
}
