#include "db/FelkoDBHelper.h"

#include "core/Enums.h"
#include "core/Exceptions.h"
#include "core/ScopeExit.h"
#include "core/log/LogChannel.h"
#include "core/text/Strings.h"
#include "db/LumDBCommunicator.h"
#include "db/TargetFolders.h"
#include "platform/fs/FileUtils.h"

#include <algorithm>
#include <utility>

namespace {

constexpr LogChannel kLog{L"Felko", L"FelkoDBHelper"};

[[noreturn]] void fail(LumDBError error)
{
    throw JV::CException(std::to_wstring(toUnderlying(error)), Status::DatabaseError);
}

template <typename... Args>
void requireSuccess(LumDBError error, LogLevel level, LogFormat<Args...> failure, const Args&... args)
{
    if (error == LumDBError::Success)
        return;
    kLog.log(level, failure, args...);
    fail(error);
}

std::wstring platformOf(ProcessorFamily family)
{
    switch (family) {
    case ProcessorFamily::X86:
        return L"win32";
    case ProcessorFamily::Arm64:
        return L"winarm64";
    default:
        return L"win64";
    }
}

} // namespace

FelkoDBHelper::FelkoDBHelper(LumOpenMode mode, OpenRetry retry)
{
    handle_ = take(LumWrapper::openDB(mode));
    if (status_ != LumDBError::Success && retry == OpenRetry::ReadWrite)
        handle_ = take(LumWrapper::openDB(LumOpenMode::Write));
    requireSuccess(status_, LogLevel::Fatal, L"Failed to open Lum database with error %d.", status_);

    ScopeExit closeOnFailure([this] { LumWrapper::closeDB(handle_); });
    communicator_ = LumWrapper::getCommunicator(handle_);
    if (mode == LumOpenMode::Write) {
        // Outside a transaction each statement would commit on its own, and rollback() could take none of them back.
        status_ = communicator_->beginTransaction();
        requireSuccess(status_, LogLevel::Fatal, L"Could not begin a transaction in the Lum database with error %d.",
                       status_);
        inTransaction_ = true;
    }
    closeOnFailure.dismiss();
}

FelkoDBHelper::~FelkoDBHelper()
{
    try {
        commit();
    } catch (const std::exception&) {
        // It was logged, and only a caller of commit() can act on it.
    }
    LumWrapper::closeDB(handle_);
}

void FelkoDBHelper::commit()
{
    if (!inTransaction_)
        return;
    status_ = communicator_->endTransaction();
    requireSuccess(status_, LogLevel::Error, L"error in committing transaction Install");
    inTransaction_ = false;
}

void FelkoDBHelper::rollback() noexcept
{
    // Should this fail, the close drops the transaction.
    if (std::exchange(inTransaction_, false))
        status_ = communicator_->rollbackTransaction();
}

void FelkoDBHelper::lockExclusively()
{
    rollback();
    status_ = communicator_->beginExclusiveTransaction();
    requireSuccess(status_, LogLevel::Error, L"Could not lock the Lum database for writing");
    inTransaction_ = true;
}

void FelkoDBHelper::throwIfFailed() const
{
    if (isFailure(status_))
        fail(status_);
}

ProcessorFamily FelkoDBHelper::getProcessorFamily(std::wstring_view platform)
{
    const std::wstring name = toUpperAscii(platform);
    if (name == L"WIN32" || name == L"OSX10" || name == L"OSX")
        return ProcessorFamily::X86;
    return name == L"WINARM64" ? ProcessorFamily::Arm64 : ProcessorFamily::X64;
}

ProductRowKey FelkoDBHelper::rowKey(const ProductId& product)
{
    return {product.sapCode, product.version, getProcessorFamily(product.platform)};
}

ProductStatus FelkoDBHelper::getProductInstallStatus(const ProductId& product, InstallFolderCheck folderCheck)
{
    return take(folderCheck == InstallFolderCheck::Required ? LumWrapper::isProductInstalled(handle_, rowKey(product))
                                                            : communicator_->getProductInstallStatus(rowKey(product)));
}

std::optional<bool> FelkoDBHelper::isRecorded(const ProductId& product)
{
    getProductInstallStatus(product, InstallFolderCheck::Skipped);
    if (status_ == LumDBError::Success || status_ == LumDBError::NotFound)
        return status_ == LumDBError::Success;
    return std::nullopt;
}

std::wstring FelkoDBHelper::getInstalledProductVersions(const std::wstring& sapCode, std::wstring_view platform,
                                                        std::wstring_view languageFilter)
{
    return take(
        LumWrapper::getInstalledProductVersions(handle_, sapCode, getProcessorFamily(platform), languageFilter));
}

std::optional<std::wstring> FelkoDBHelper::getProductMetaInfo(const ProductId& product, LumProductMetaKey key)
{
    return getProductMetaInfoForKey(product, productMetaKeyText(key));
}

std::optional<std::wstring> FelkoDBHelper::getProductMetaInfoForKey(const ProductId& product, std::wstring_view key)
{
    std::wstring value = take(communicator_->getProductMetaInfo(rowKey(product), key));
    return status_ == LumDBError::Success ? std::optional(std::move(value)) : std::nullopt;
}

std::wstring FelkoDBHelper::getProductInstallDir(const ProductId& product)
{
    std::wstring folder = readInstallDir(product);
    kLog.info(L"Install Directory received from the DB(DBHelper) is %s", folder);
    return folder;
}

std::wstring FelkoDBHelper::getProductInstallDir2(const ProductId& product)
{
    std::wstring folder = readInstallDir(product);
    kLog.info(L"Install Directory2 received from the DB(DBHelper) is %s", folder);
    return folder;
}

std::wstring FelkoDBHelper::readInstallDir(const ProductId& product)
{
    const std::optional<std::wstring> folder = getProductMetaInfoForKey(product, kInstallDirMetaKey);
    if (folder && !FileUtils::PathExists(*folder))
        status_ = LumDBError::NotFound;
    return folder.value_or(L"");
}

void FelkoDBHelper::setProductInstallStatus(const ProductId& product)
{
    status_ = communicator_->setProductInstallStatus(rowKey(product));
    requireSuccess(status_, LogLevel::Fatal, L"Error in setting product install status sapCode:%s, version:%s",
                   product.sapCode, product.version);
}

void FelkoDBHelper::setProductMetaInfo(const ProductId& product, LumProductMetaKey key, std::wstring_view value)
{
    status_ = communicator_->setProductMetaInfo(rowKey(product), productMetaKeyText(key), value);
    requireSuccess(status_, LogLevel::Fatal,
                   L"Error in setting product meta info for sapCode:%s, version:%s, infoKey:%d, infoKeyValue:%s",
                   product.sapCode, product.version, key, value);
}

void FelkoDBHelper::setProductMetaInfoForKey(const ProductId& product, std::wstring_view key, std::wstring_view value)
{
    status_ = communicator_->setProductMetaInfo(rowKey(product), key, value);
    requireSuccess(status_, LogLevel::Fatal,
                   L"Error in setting product meta info for sapCode:%s, version:%s, infoKey:%s, infoKeyValue:%s",
                   product.sapCode, product.version, key, value);
}

void FelkoDBHelper::setProductInstallDir(const ProductId& product, std::wstring_view installDir)
{
    status_ = communicator_->setProductMetaInfo(rowKey(product), kInstallDirMetaKey, installDir);
    requireSuccess(status_, LogLevel::Error,
                   L"Error in setting product installDir sapCode:%s, version:%s, installDir:%s", product.sapCode,
                   product.version, installDir);
}

void FelkoDBHelper::deleteProductRecords(const ProductId& product)
{
    status_ = communicator_->deleteProductRecords(rowKey(product));
    requireSuccess(status_, LogLevel::Error, L"Error in deleting product records for sapCode:%s, version:%s",
                   product.sapCode, product.version);
}

std::vector<InstalledPackageEntry> FelkoDBHelper::getInstalledPackageList(const ProductId& product)
{
    return take(communicator_->getInstalledPackageList(rowKey(product)));
}

std::vector<ProductId> FelkoDBHelper::getUnrecordedBuilds(const std::wstring& sapCode, std::wstring_view platform)
{
    const std::vector<ProductRowKey> owners = take(communicator_->getPackageOwnerList(sapCode));
    throwIfFailed();

    std::vector<ProductId> builds;
    for (const ProductRowKey& owner : owners) {
        ProductId build{owner.sapCode, owner.version, std::wstring(platform)};
        if (owner.family != getProcessorFamily(platform) || std::ranges::count(builds, build) != 0)
            continue;
        const std::optional<bool> recorded = isRecorded(build);
        throwIfFailed();
        if (recorded == false)
            builds.push_back(std::move(build));
    }
    return builds;
}

PackageStatus FelkoDBHelper::getPackageInstallStatus(const ProductId& product, const PackageId& package,
                                                     WorkflowType workflowType, std::wstring_view currentInstallDir)
{
    const bool isRecorded = take(communicator_->getPackageInstallStatus(rowKey(product), package));
    if (status_ != LumDBError::Success)
        return PackageStatus::Unreadable;
    if (!isRecorded)
        return PackageStatus::NotInstalled;

    // These two must clear away what is left of a package, however little.
    if (workflowType == WorkflowType::Update || workflowType == WorkflowType::Uninstall)
        return PackageStatus::Installed;

    const std::wstring manifest = getPackageMetaInfo(product, package, LumPackageMetaKey::UninstallLumX);
    if (!FileUtils::PathExists(manifest)) {
        kLog.warn(L"uninstall xml '%s' does not exist, treating package '%s' as uninstalled", manifest, package.name);
        return PackageStatus::NotInstalled;
    }
    return areTargetFoldersInPlace(product, package, currentInstallDir) ? PackageStatus::Installed
                                                                        : PackageStatus::NotInstalled;
}

bool FelkoDBHelper::areTargetFoldersInPlace(const ProductId& product, const PackageId& package,
                                            std::wstring_view currentInstallDir)
{
    const std::wstring folders = getPackageMetaInfo(product, package, LumPackageMetaKey::TargetFolderList);
    if (folders.empty())
        return true;

    const FolderView view = folderViewFor(getPackageMetaInfo(product, package, LumPackageMetaKey::ProcessorFamily));
    const std::wstring installDir = getProductInstallDir2(product);
    if (contains(toLowerAscii(folders), L"[installdir]") && !installDir.empty() && !currentInstallDir.empty() &&
        installDir != currentInstallDir) {
        kLog.warn(L"install dir has changed, treating package '%s' as uninstalled", package.name);
        return false;
    }

    const std::optional<std::wstring> missing = findMissingTargetFolder(folders, installDir, view);
    if (missing)
        kLog.warn(L"target folder '%s' does not exist, treating package '%s' as uninstalled", *missing, package.name);
    return !missing;
}

std::wstring FelkoDBHelper::getPackageMetaInfo(const ProductId& product, const PackageId& package,
                                               LumPackageMetaKey key)
{
    return getPackageMetaInfoForKey(product, package, packageMetaKeyText(key));
}

std::wstring FelkoDBHelper::getPackageMetaInfoForKey(const ProductId& product, const PackageId& package,
                                                     std::wstring_view key)
{
    return take(communicator_->getPackageMetaInfo(rowKey(product), package, key));
}

void FelkoDBHelper::setPackageInstallStatus(const ProductId& product, const PackageId& package, PackageSharing sharing)
{
    status_ = communicator_->setPackageInstallStatus(rowKey(product), package, sharing);
    requireSuccess(status_, LogLevel::Fatal,
                   L"Error in setting package install status sapCode:%s, version:%s, package:%s, packageVersion:%s",
                   product.sapCode, product.version, package.name, package.version);
}

void FelkoDBHelper::setPackageMetaInfo(const ProductId& product, const PackageId& package, LumPackageMetaKey key,
                                       std::wstring_view value, MetaWrite write)
{
    status_ = communicator_->setPackageMetaInfo(rowKey(product), package, packageMetaKeyText(key), value, write);
    requireSuccess(status_, LogLevel::Fatal,
                   L"Error in setting package meta info for sapCode:%s, version:%s, package:%s, packageVersion:%s, "
                   L"infoKey:%d, infoKeyValue:%s",
                   product.sapCode, product.version, package.name, package.version, key, value);
}

void FelkoDBHelper::setPackageMetaInfoForKey(const ProductId& product, const PackageId& package, std::wstring_view key,
                                             std::wstring_view value)
{
    status_ = communicator_->setPackageMetaInfo(rowKey(product), package, key, value, MetaWrite::Replace);
    requireSuccess(status_, LogLevel::Fatal,
                   L"Error in setting package meta info for sapCode:%s, version:%s, package:%s, packageVersion:%s, "
                   L"infoKey:%s, infoKeyValue:%s",
                   product.sapCode, product.version, package.name, package.version, key, value);
}

void FelkoDBHelper::deletePackageRecords(const ProductId& product, const PackageId& package)
{
    status_ = communicator_->deletePackageRecords(rowKey(product), package);
    requireSuccess(status_, LogLevel::Error,
                   L"Error in deleting package records for sapCode:%s, version:%s, package:%s, packageVersion:%s",
                   product.sapCode, product.version, package.name, package.version);
}

void FelkoDBHelper::setProductDependencyInfo(const ProductId& product, const ProductId& dependency)
{
    status_ = communicator_->setProductReferenceInfo(rowKey(product), rowKey(dependency));
    requireSuccess(status_, LogLevel::Fatal,
                   L"Error in setting product dependency info for sapCode:%s, version:%s, depSapCode:%s, depVersion:%s",
                   product.sapCode, product.version, dependency.sapCode, dependency.version);
}

std::vector<InstalledProductEntry> FelkoDBHelper::getDependentProductList(const ProductId& product)
{
    const auto records = take(communicator_->getProductDependentProductList(rowKey(product)));
    throwIfFailed();
    return toInstalledProductEntries(records);
}

std::vector<InstalledProductEntry> FelkoDBHelper::getReferencingProductList(const ProductId& product)
{
    const auto records = take(communicator_->getProductReferenceProductList(rowKey(product)));
    throwIfFailed();
    return toInstalledProductEntries(records);
}

std::vector<InstalledProductEntry> FelkoDBHelper::getInstalledProductList(ProductListScope scope)
{
    const auto records = take(scope == ProductListScope::TopLevel ? communicator_->getTopLevelInstalledProductList()
                                                                  : communicator_->getInstalledProductList());
    if (status_ != LumDBError::Success)
        kLog.debug(L"failed to get product list from db with status %d", status_);
    return toInstalledProductEntries(records);
}

std::vector<InstalledProductEntry> FelkoDBHelper::toInstalledProductEntries(const std::vector<ProductRowKey>& records)
{
    std::vector<InstalledProductEntry> entries;
    for (const ProductRowKey& record : records) {
        const std::wstring stored = LumWrapper::getProductMetaInfo(handle_, record, LumProductMetaKey::Platform).value;
        entries.push_back({record.sapCode, record.version, stored.empty() ? platformOf(record.family) : stored});
    }
    return entries;
}
