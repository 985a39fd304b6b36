#include "catalogue/coexistence/TovuPayload.h"
#include "catalogue/metadata/PackageInfo.h"
#include "catalogue/metadata/ProductInfo.h"
#include "core/log/LogChannel.h"
#include "db/legacy/MediaDatabase.h"
#include "db/legacy/PDBHelper.h"
#include "platform/fs/FileUtils.h"
#include "platform/system/OSUtils.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"ProductInfo"};
constexpr LogChannel kFailureLog{L"Felko", L"PDBHelper"};

constexpr wchar_t kProductFamily[] = L"Quellgrove";

/// The name under which the older installer knows one of our products.
std::wstring payloadIdOf(const ProductInfo& product)
{
    return product.getSapCode() + product.getBaseVersion();
}

/// Where the packages leave their media databases, each in a folder named by its coexistence code.
std::optional<std::wstring> mediaRoot()
{
    const std::optional<std::wstring> makerFolder = OSUtils::GetFolderPathById(FolderId::MakerCommonX86);
    if (!makerFolder)
        return std::nullopt;
    return FileUtils::JoinPath(*makerFolder, L"Installers\\TovuCoExist");
}

/// The folder whose database was merged.
std::optional<std::wstring> mergeMediaOf(const std::wstring& code)
{
    // The code comes from the product's description, and must not lead to any other database.
    const std::optional<std::wstring> root = mediaRoot();
    const std::wstring folder = root && FileUtils::IsPlainName(code) ? FileUtils::JoinPath(*root, code) : L"";

    const LegacyDbStatus status = folder.empty() ? LegacyDbStatus::NotFound : mergeMediaDatabase(folder);
    if (status == LegacyDbStatus::Success)
        return folder;
    kFailureLog.warn(L"Error in merging media db %d", status);
    return std::nullopt;
}

void removeStaleMedia()
{
    const LegacyDbStatus status = removeStaleSuites();
    if (status == LegacyDbStatus::Success)
        kLog.debug(L"Successfully cleaned up media db.");
    else
        kFailureLog.warn(L"Error in cleanup of media db %d", status);
}

void removeWithDeploymentEngine(const std::wstring& code)
{
    if (!mediaRoot())
        return;
    // The engine removes only what the shared media database describes.
    if (const std::optional<std::wstring> folder = mergeMediaOf(code))
        kLog.debug(L"Merged media db from path: %s before uninstall", *folder);
    if (FelkoHelperUtils::uninstallTovuPayload(code))
        kLog.debug(L"Successfully uninstalled Tovu payload using DE. Tovu Code:%s", code);
}

} // namespace

void PackageInfo::registerInTovuPdb() const
{
    const std::wstring& code = getTovuCoexistenceCode();
    const std::wstring payloadId = payloadIdOf(parent());

    PDBHelper pdb(LegacyOpenMode::ReadWrite);
    if (pdb.addProduct(payloadId, kProductFamily, parent().getProperty(L"name"), parent().getBaseVersion())) {
        kLog.debug(L"Added product in Tovu pdb. JV Dependency:%s", payloadId);
        if (pdb.markInstalled(payloadId))
            kLog.debug(L"Install state set as 'Installed' for JV Dependency:%s", payloadId);
        if (pdb.addDependency(payloadId, code))
            kLog.debug(L"Added dependency in Tovu pdb. Tovu Code: %s. JV Dependency:%s", code, payloadId);
    } else {
        kLog.debug(L"Could not add product in Tovu pdb. JV Dependency:%s", payloadId);
    }

    if (const std::optional<std::wstring> folder = mergeMediaOf(code))
        kLog.debug(L"Merged media db from path: %s.", *folder);
}

bool PackageInfo::releaseTovuRegistration() const
{
    PDBHelper pdb(LegacyOpenMode::ReadWrite);
    unregisterFromTovuPdb(pdb);
    return isRefCountedInTovu(pdb);
}

void PackageInfo::unregisterFromTovuPdb(PDBHelper& pdb) const
{
    const std::wstring& code = getTovuCoexistenceCode();
    const std::wstring payloadId = payloadIdOf(parent());

    if (pdb.removeDependency(payloadId, code))
        kLog.debug(L"Removed dependency in Tovu pdb. Tovu Code: %s. JV Dependency:%s", code, payloadId);

    // The product's other packages may stand in for payloads too, and their dependencies would go with it.
    if (pdb.countDependencies(payloadId) == 0U && pdb.removeProduct(payloadId))
        kLog.debug(L"Removed product from Tovu pdb since dependency count is 0. JV Dependency:%s", payloadId);
}

bool PackageInfo::isRefCountedInTovu(PDBHelper& pdb) const
{
    const std::optional<std::uint32_t> dependants = pdb.countInstalledDependants(getTovuCoexistenceCode());
    return !dependants || *dependants > 0;
}

void PackageInfo::cleanupTovuPayload() const
{
    const std::wstring& code = getTovuCoexistenceCode();

    // The database is closed again before the older installer's engine needs it.
    const std::optional<bool> isAlsoTheirs = [&] {
        PDBHelper pdb(LegacyOpenMode::ReadOnly);
        return isRefCountedInTovu(pdb) ? std::nullopt : pdb.isInstalled(code);
    }();

    if (!isAlsoTheirs.has_value()) {
        kLog.debug(L"Package is ref counted in Tovu. Skipping uninstallation of package via DE cleanup of media db.");
    } else if (*isAlsoTheirs) {
        kLog.debug(L"Package is installed via JV and entries for Tovu exist. Invoking DE to cleanup media db.");
        removeWithDeploymentEngine(code);
    } else {
        kLog.debug(L"Package is installed via JV only and no entries for Tovu exist. Performing cleanup of media db.");
        removeStaleMedia();
    }
}
