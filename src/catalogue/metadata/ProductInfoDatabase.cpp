#include "catalogue/metadata/ProductInfo.h"

#include "catalogue/product/ApplicationManager.h"
#include "core/text/Strings.h"
#include "db/FelkoDBHelper.h"

namespace {

using enum LumProductMetaKey;

constexpr LogChannel kLog{L"Felko", L"ProductInfo"};

constexpr struct {
    std::wstring_view key;
    std::wstring_view whenMissing;
} kStoredFlags[] = {
    {L"isUWPProduct", L"false"},    {L"isSelfReference", L"false"}, {L"autoInstall", L"false"},
    {L"autoPatchUpdate", L"false"}, {L"isVisibleProduct", L"true"}, {L"isNonVyProduct", L"false"},
};

} // namespace

void ProductInfo::readFromDatabase(const ProductId& build, FelkoDBHelper& db)
{
    const WorkflowType type = product_.workflowType();
    const ProductStatus status = db.getProductInstallStatus(build, InstallFolderCheck::Skipped);
    if (type != WorkflowType::Uninstall && !countsAsInstalled(status))
        return;

    // Taking an unreadable list for an empty one would strike the product off and leave all its files behind.
    const std::vector<PackageId> recordedPackages = db.getInstalledPackageList(build);
    db.throwIfFailed();
    if (status == ProductStatus::Missing && recordedPackages.empty())
        return;

    setProperty(L"sapCode", build.sapCode);
    setProperty(L"TirskVersion", build.version);

    const std::wstring folder = db.getProductInstallDir2(build);
    kLog.info(L"Install Directory received from the DB is %s", folder);
    setInstallDir(folder);

    const auto read = [&](LumProductMetaKey key) { return db.getProductMetaInfo(build, key).value_or(L""); };
    setProperty(L"AppLaunch", read(AppLaunch));
    setProperty(L"BaseVersion", read(BaseVersion));
    // A failed install has recorded no platform, and an empty one would name the rows of the 64-bit product.
    const std::wstring platform = read(Platform);
    setProperty(L"Platform", platform.empty() ? build.platform : platform);
    setProperty(L"ProductVersion", read(BuildVersion));
    for (const wchar_t* key : {L"isUWPProduct", L"isSelfReference", L"isNonVyProduct"})
        setProperty(key, db.getProductMetaInfoForKey(build, key).value_or(L""));

    readConflictingProcessXml(read(ConflictingProcessesXML));
    for (std::wstring& expression : splitString(read(ConflictingProcesses), L","))
        conflictingProcesses.push_back({.RegularExpression = std::move(expression)});

    for (const PackageId& package : recordedPackages) {
        const PackageStatus packageStatus = db.getPackageInstallStatus(build, package, type, {});
        db.throwIfFailed();
        if (packageStatus == PackageStatus::Installed)
            packages.emplace_back(std::make_unique<PackageInfo>(*this))->readFromDatabase(package, db);
    }
}

void ProductInfo::writeToDatabase(FelkoDBHelper& db, ModuleRecord moduleRecord) const
{
    const ProductId build = id();
    kLog.debug(L"Updating DB entries for SapCode='%s' Version=%s  %d", build.sapCode, build.version,
               moduleRecord == ModuleRecord::LeaveAlone);

    db.setProductInstallStatus(build);
    db.setProductInstallDir(build, product_.getProperty(L"INSTALLDIR"));
    db.setProductMetaInfo(build, AppLaunch, getAppLaunchPath());
    db.setProductMetaInfo(build, BaseVersion, getBaseVersion());
    db.setProductMetaInfo(build, Platform, build.platform);
    db.setProductMetaInfo(build, InstallLang, getInstallLanguage());
    db.setProductMetaInfo({build.sapCode, getBaseVersion(), build.platform}, LatestInstalledVersion, build.version);
    db.setProductMetaInfo(build, Name, getProductName());
    db.setProductMetaInfo(build, BuildVersion, getProductVersion());

    for (const auto& [key, whenMissing] : kStoredFlags)
        db.setProductMetaInfoForKey(build, key, getProperty(key).empty() ? whenMissing : getProperty(key));
    if (getIsUWPProduct() && product_.getProperty(L"IsEnterpriseMode") == L"true")
        db.setProductMetaInfoForKey(build, L"isUWPProductProvisionedForAllUsers", L"true");
    for (const wchar_t* block : {L"OstrelConfig", L"DerqPluginConfig"}) {
        if (!getProperty(block).empty())
            db.setProductMetaInfoForKey(build, block, getProperty(block));
    }

    db.setProductMetaInfo(build, ConflictingProcessesXML, writeConflictingProcessXml(conflictingProcesses));
    if (moduleRecord == ModuleRecord::Write)
        db.setProductMetaInfoForKey(build, kModulesMetaKey, joinStrings(product_.selectedModuleIds(), L","));
}
