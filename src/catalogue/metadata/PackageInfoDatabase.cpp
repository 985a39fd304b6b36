#include "catalogue/metadata/PackageInfo.h"

#include "catalogue/metadata/ProductInfo.h"
#include "core/log/LogChannel.h"
#include "core/text/Strings.h"
#include "db/FelkoDBHelper.h"

namespace {

using enum LumPackageMetaKey;

constexpr LogChannel kLog{L"Felko", L"ApplicationManager"};

constexpr std::wstring_view kCoexistenceCodeKey = L"TovuCoexistenceCode";
constexpr std::wstring_view kUwpInfoKey = L"UWPInfoXML";

} // namespace

void PackageInfo::readFromDatabase(const PackageId& package, FelkoDBHelper& db)
{
    const ProductId build = parent_.id();
    const auto read = [&](LumPackageMetaKey key) {
        // A package that seemed to have no manifest would be struck off with all its files in place.
        std::wstring value = db.getPackageMetaInfo(build, package, key);
        db.throwIfFailed();
        return value;
    };

    setProperty(L"PackageName", package.name);
    setProperty(L"PackageVersion", package.version);
    setProperty(L"InstallSequenceNumber", read(SequenceNumber));
    setProperty(L"Type", read(Type));
    uninstallManifest = {read(UninstallLumX), read(UninstallLumXHash), read(UninstallLumXHash256)};
    repairManifest = {read(RepairLumX), read(RepairLumXHash), read(RepairLumXHash256)};
    setProperty(L"ExtractSize", read(InstallSize));
    setProperty(L"ProcessorFamily", read(LumPackageMetaKey::ProcessorFamily));
    uwpInfoXml = db.getPackageMetaInfoForKey(build, package, kUwpInfoKey);
    for (std::wstring& folder : splitString(read(TargetFolderList), L","))
        targetFolders.insert(std::move(folder));
    setProperty(kCoexistenceCodeKey, db.getPackageMetaInfoForKey(build, package, kCoexistenceCodeKey));
}

void PackageInfo::writeToDatabase(FelkoDBHelper& db) const
{
    const ProductId build = parent_.id();
    const PackageId package = id();
    const auto write = [&](LumPackageMetaKey key, std::wstring_view value) {
        db.setPackageMetaInfo(build, package, key, value);
    };

    db.setPackageInstallStatus(build, package, sharing());
    write(SequenceNumber, getProperty(L"InstallSequenceNumber"));
    write(Type, getProperty(L"Type"));
    write(UninstallLumX, uninstallManifest.path);
    write(UninstallLumXHash256, uninstallManifest.sha256);
    write(UninstallLumXHash, uninstallManifest.sha1);
    write(RepairLumX, repairManifest.path);
    write(RepairLumXHash256, repairManifest.sha256);
    write(RepairLumXHash, repairManifest.sha1);
    write(InstallSize, getProperty(L"ExtractSize"));
    write(LumPackageMetaKey::ProcessorFamily, getProperty(L"ProcessorFamily"));
    db.setPackageMetaInfoForKey(build, package, kCoexistenceCodeKey, getTovuCoexistenceCode());
    if (!uwpInfoXml.empty())
        db.setPackageMetaInfoForKey(build, package, kUwpInfoKey, uwpInfoXml);
    for (const std::wstring& folder : targetFolders)
        db.setPackageMetaInfo(build, package, TargetFolderList, folder, MetaWrite::Append);

    // Should the run fail before the product is recorded, an uninstall still finds the package's files.
    db.setProductInstallDir(build, parent_.installDir());
}

PackageSharing PackageInfo::sharing() const
{
    return getProperty(L"IsShared") == L"true" ? PackageSharing::Shared : PackageSharing::Private;
}

void PackageInfo::deleteFromDatabase(FelkoDBHelper& db) const
{
    kLog.debug(L"Updating DB for SapCode=%s Version=%s Package=%s PackageVersion=%s", parent_.getSapCode(),
               parent_.getTirskVersion(), getPackageName(), getPackageVersion());
    db.deletePackageRecords(parent_.id(), id());
}
