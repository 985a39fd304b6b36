#pragma once

#include "db/LumDBError.h"
#include "db/LumRecords.h"
#include "db/LumSchema.h"
#include "db/LumSqlite.h"

#include <initializer_list>
#include <vector>

namespace LumWrapper {

/// The records of felko.db, through one connection. A read that finds no row gives NotFound. Only the package list
/// accepts ProcessorFamily::Any; elsewhere it is a BadArgument, since it would match the rows of every family.
class LumDBCommunicator {
public:
    using Products = LumResult<std::vector<ProductRowKey>>;

    LumDBError openDatabase(LumOpenMode mode);

    LumDBError beginTransaction() { return resultOf(sqlite_.beginTransaction()); }
    LumDBError beginExclusiveTransaction() { return resultOf(sqlite_.beginExclusiveTransaction()); }
    LumDBError endTransaction() { return resultOf(sqlite_.endTransaction()); }
    LumDBError rollbackTransaction() { return resultOf(sqlite_.rollbackTransaction()); }

    /// The value is Missing unless the row was read.
    LumResult<ProductStatus> getProductInstallStatus(const ProductRowKey& product);
    LumResult<std::wstring> getProductMetaInfo(const ProductRowKey& product, std::wstring_view key);
    LumResult<std::vector<std::wstring>>
    getInstalledProductVersions(const std::wstring& sapCode, ProcessorFamily family, std::wstring_view languageFilter);
    LumDBError setProductInstallStatus(const ProductRowKey& product);
    LumDBError setProductMetaInfo(const ProductRowKey& product, std::wstring_view key, std::wstring_view value);
    LumDBError deleteProductRecords(const ProductRowKey& product);

    LumResult<std::vector<InstalledPackageEntry>> getInstalledPackageList(const ProductRowKey& product);

    /// Whether the package has a row.
    LumResult<bool> getPackageInstallStatus(const ProductRowKey& product, const PackageId& package);
    LumResult<std::wstring> getPackageMetaInfo(const ProductRowKey& product, const PackageId& package,
                                               std::wstring_view key);
    LumDBError setPackageInstallStatus(const ProductRowKey& product, const PackageId& package, PackageSharing sharing);
    LumDBError setPackageMetaInfo(const ProductRowKey& product, const PackageId& package, std::wstring_view key,
                                  std::wstring_view value, MetaWrite write);
    LumDBError deletePackageRecords(const ProductRowKey& product, const PackageId& package);

    LumDBError setProductReferenceInfo(const ProductRowKey& referencing, const ProductRowKey& referenced);

    /// The products that this one references, and those that reference it.
    Products getProductDependentProductList(const ProductRowKey& product);
    Products getProductReferenceProductList(const ProductRowKey& product);

    Products getInstalledProductList();

    /// The products that the package rows name, once for each row.
    Products getPackageOwnerList(const std::wstring& sapCode);
    Products getTopLevelInstalledProductList();

private:
    /// The columns that select rows, or that make up a new one. Empty when a product's family is missing.
    using Key = std::optional<ColumnMap>;

    struct TableRows {
        std::string_view table;
        Key key;
    };

    LumDBError resultOf(bool succeeded) const noexcept;
    LumResult<LumRecordSet> select(std::string_view table, const Key& key,
                                   const std::vector<std::string_view>& columns);
    LumResult<std::wstring> selectValue(std::string_view table, const Key& key, std::string_view column);
    Products selectProducts(std::string_view table, const Key& key, const LumSchema::ProductColumns& columns);
    LumDBError insert(std::string_view table, const Key& row);

    /// Stops at the first failure.
    LumDBError remove(std::initializer_list<TableRows> selections);

    /// Success when a reference names the product's version or its base version, NotFound when none does.
    LumDBError findReferenceTo(const ProductRowKey& product);

    LumSqlite sqlite_;
};

} // namespace LumWrapper
