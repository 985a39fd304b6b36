#pragma once

#include "core/WorkflowType.h"
#include "db/LumWrapper.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Whether a failed open is tried again for writing, which creates a missing database and migrates an old one.
enum class OpenRetry { None, ReadWrite };

enum class InstallFolderCheck { Required, Skipped };

enum class ProductListScope { All, TopLevel };

/// One connection to felko.db, for one scope on one thread. A writer holds one transaction and ends with commit():
///
///     FelkoDBHelper db(LumOpenMode::Write);
///     db.setProductInstallStatus(product);
///     db.setProductInstallDir(product, folder);
///     db.commit();
///
/// Every operation leaves its result in status(). A read that fails answers as if nothing were recorded, unless it says
/// otherwise. A write that fails logs and throws JV::CException with Status::DatabaseError and the LumDBError in
/// decimal as its message; so does the constructor, also when a writer cannot begin its transaction.
class FelkoDBHelper {
public:
    explicit FelkoDBHelper(LumOpenMode mode, OpenRetry retry = OpenRetry::ReadWrite);
    FelkoDBHelper(const FelkoDBHelper&) = delete;
    FelkoDBHelper& operator=(const FelkoDBHelper&) = delete;

    /// Commits a transaction that is still open, also when an exception leaves the scope: the files that its rows
    /// describe are on disk already.
    ~FelkoDBHelper();

    /// Throws when the writes could not be stored; the transaction then stays open. Does nothing without one.
    void commit();

    /// Drops the writes of the open transaction, if there is one.
    void rollback() noexcept;

    /// Drops the open transaction, and begins one in which no other connection may read or write until commit() or
    /// rollback(), waiting for those that do as a write waits. Throws as a write does. Then the writes of this
    /// transaction cannot be refused for a busy file.
    void lockExclusively();

    LumDBHandle handle() const noexcept { return handle_; }
    LumDBError status() const noexcept { return status_; }

    /// Throws as a write does when the last read got no answer, which is not the same as finding no row.
    void throwIfFailed() const;

    static ProcessorFamily getProcessorFamily(std::wstring_view platform);

    ProductStatus getProductInstallStatus(const ProductId& product,
                                          InstallFolderCheck folderCheck = InstallFolderCheck::Required);

    /// Whether the build has a row of its own, whatever status that row holds. Empty when it cannot be read.
    std::optional<bool> isRecorded(const ProductId& product);

    /// The versions whose install folder exists and whose "InstallLang" holds the filter's text, joined by ",".
    std::wstring getInstalledProductVersions(const std::wstring& sapCode, std::wstring_view platform,
                                             std::wstring_view languageFilter = {});

    std::optional<std::wstring> getProductMetaInfo(const ProductId& product, LumProductMetaKey key);
    std::optional<std::wstring> getProductMetaInfoForKey(const ProductId& product, std::wstring_view key);

    /// The recorded folder even when it is gone, which only status() tells. The two differ in their log line.
    std::wstring getProductInstallDir(const ProductId& product);
    std::wstring getProductInstallDir2(const ProductId& product);

    void setProductInstallStatus(const ProductId& product);
    void setProductMetaInfo(const ProductId& product, LumProductMetaKey key, std::wstring_view value);
    void setProductMetaInfoForKey(const ProductId& product, std::wstring_view key, std::wstring_view value);
    void setProductInstallDir(const ProductId& product, std::wstring_view installDir);

    /// Also the references that the product makes. Its packages, and the references to it, stay.
    void deleteProductRecords(const ProductId& product);

    std::vector<InstalledPackageEntry> getInstalledPackageList(const ProductId& product);

    /// The builds of the product, of the platform's family, whose packages are on record while the build is not: what a
    /// run left that could not record its build. Throws when they cannot be read, since their files would stay.
    std::vector<ProductId> getUnrecordedBuilds(const std::wstring& sapCode, std::wstring_view platform);

    /// Outside an update or an uninstall, a recorded package counts only while its uninstall manifest and its target
    /// folders exist, and while the product stays in its folder. An empty `currentInstallDir` skips that last test.
    PackageStatus getPackageInstallStatus(const ProductId& product, const PackageId& package, WorkflowType workflowType,
                                          std::wstring_view currentInstallDir);

    /// Empty when the value is not recorded.
    std::wstring getPackageMetaInfo(const ProductId& product, const PackageId& package, LumPackageMetaKey key);
    std::wstring getPackageMetaInfoForKey(const ProductId& product, const PackageId& package, std::wstring_view key);

    void setPackageInstallStatus(const ProductId& product, const PackageId& package,
                                 PackageSharing sharing = PackageSharing::Private);
    void setPackageMetaInfo(const ProductId& product, const PackageId& package, LumPackageMetaKey key,
                            std::wstring_view value, MetaWrite write = MetaWrite::Replace);
    void setPackageMetaInfoForKey(const ProductId& product, const PackageId& package, std::wstring_view key,
                                  std::wstring_view value);
    void deletePackageRecords(const ProductId& product, const PackageId& package);

    void setProductDependencyInfo(const ProductId& product, const ProductId& dependency);

    /// The products that this one references, and those that reference it. Both throw when the list cannot be read,
    /// since an empty one lets a dependency be removed.
    std::vector<InstalledProductEntry> getDependentProductList(const ProductId& product);
    std::vector<InstalledProductEntry> getReferencingProductList(const ProductId& product);

    /// A top-level product is referenced neither by its version nor by its base version. Afterwards status() is that of
    /// the list: Success, NotFound for an empty one, or the failure.
    std::vector<InstalledProductEntry> getInstalledProductList(ProductListScope scope);

private:
    static ProductRowKey rowKey(const ProductId& product);

    /// Keeps the code as the status.
    template <typename Value>
    Value take(LumResult<Value> result)
    {
        status_ = result.status;
        return std::move(result.value);
    }

    std::wstring readInstallDir(const ProductId& product);
    bool areTargetFoldersInPlace(const ProductId& product, const PackageId& package,
                                 std::wstring_view currentInstallDir);
    std::vector<InstalledProductEntry> toInstalledProductEntries(const std::vector<ProductRowKey>& records);

    LumDBHandle handle_ = LumDBHandle::None;
    LumWrapper::LumDBCommunicator* communicator_ = nullptr;
    LumDBError status_ = LumDBError::Success;
    bool inTransaction_ = false;
};
