#include "db/LumDBCommunicator.h"

#include "core/Enums.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "db/DatabaseFiles.h"
#include "db/LumWrapper.h"
#include "platform/fs/FileUtils.h"

#include <algorithm>
#include <array>

using namespace LumSchema;

namespace LumWrapper {
namespace {

using Key = std::optional<ColumnMap>;

/// By ProcessorFamily, whose last value, Any, has no text.
constexpr std::array<std::wstring_view, 3> kFamilyTexts{L"32Bit", L"64Bit", L"Arm64Bit"};

ProcessorFamily toFamily(std::wstring_view text)
{
    return static_cast<ProcessorFamily>(std::ranges::find(kFamilyTexts, text) - kFamilyTexts.begin());
}

ProductStatus toProductStatus(std::wstring_view text)
{
    const std::int64_t number = StringUtils::DecimalToNumber(text);
    const bool isKnown = !text.empty() && number >= 0 && number < toUnderlying(ProductStatus::Missing);
    return isKnown ? static_cast<ProductStatus>(number) : ProductStatus::Missing;
}

Key with(Key key, std::string_view column, std::wstring_view value)
{
    if (key)
        key->emplace(column, value);
    return key;
}

Key with(Key key, std::string_view column, ProcessorFamily family)
{
    if (family >= ProcessorFamily::Any)
        return std::nullopt;
    return with(std::move(key), column, kFamilyTexts[toUnderlying(family)]);
}

Key with(Key key, const ProductColumns& columns, const ProductRowKey& product)
{
    key = with(std::move(key), columns.sapCode, product.sapCode);
    key = with(std::move(key), columns.version, product.version);
    return with(std::move(key), columns.family, product.family);
}

Key productKey(const ProductRowKey& product, const ProductColumns& columns = kProduct)
{
    return with(ColumnMap{}, columns, product);
}

Key packageKey(const ProductRowKey& product, const PackageId& package)
{
    return with(with(productKey(product), kPackageName, package.name), kPackageVersion, package.version);
}

Key metaRow(Key owner, std::wstring_view key, std::wstring_view value)
{
    return with(with(std::move(owner), kKey, key), kValue, value);
}

} // namespace

LumDBError LumDBCommunicator::openDatabase(LumOpenMode mode)
{
    const std::optional<std::wstring> folder = databaseFolder();
    if (!folder)
        return LumDBError::CannotOpen;
    if (!FileUtils::PathExists(*folder))
        FileUtils::CreateDirectoryAtPath(*folder);
    return resultOf(
        sqlite_.initWithDBPath(FileUtils::JoinPath(*folder, kProductDatabaseName), mode != LumOpenMode::Read));
}

LumResult<ProductStatus> LumDBCommunicator::getProductInstallStatus(const ProductRowKey& product)
{
    const auto [status, text] = selectValue(kProducts, productKey(product), kStatus);
    return {status, toProductStatus(text)};
}

LumResult<std::wstring> LumDBCommunicator::getProductMetaInfo(const ProductRowKey& product, std::wstring_view key)
{
    return selectValue(kProductMeta, with(productKey(product), kKey, key), kValue);
}

LumResult<std::vector<std::wstring>> LumDBCommunicator::getInstalledProductVersions(const std::wstring& sapCode,
                                                                                    ProcessorFamily family,
                                                                                    std::wstring_view languageFilter)
{
    const auto [status, products] =
        selectProducts(kProducts, with(ColumnMap{{kProduct.sapCode, sapCode}}, kProduct.family, family), kProduct);
    std::vector<std::wstring> versions;
    for (const ProductRowKey& product : products) {
        const auto languages = getProductMetaInfo(product, productMetaKeyText(LumProductMetaKey::InstallLang));
        if (contains(languages.value, languageFilter))
            versions.push_back(product.version);
    }
    return {status, std::move(versions)};
}

LumDBError LumDBCommunicator::setProductInstallStatus(const ProductRowKey& product)
{
    const std::wstring installed = std::to_wstring(toUnderlying(ProductStatus::Installed));
    return insert(kProducts, with(productKey(product), kStatus, installed));
}

LumDBError LumDBCommunicator::setProductMetaInfo(const ProductRowKey& product, std::wstring_view key,
                                                 std::wstring_view value)
{
    return insert(kProductMeta, metaRow(productKey(product), key, value));
}

LumDBError LumDBCommunicator::deleteProductRecords(const ProductRowKey& product)
{
    const Key key = productKey(product);
    return remove({{kProducts, key}, {kProductMeta, key}, {kProductReferences, productKey(product, kReferencing)}});
}

LumResult<std::vector<InstalledPackageEntry>> LumDBCommunicator::getInstalledPackageList(const ProductRowKey& product)
{
    const ColumnMap inAnyFamily{{kProduct.sapCode, product.sapCode}, {kProduct.version, product.version}};
    const auto [status, rows] =
        select(kPackages, productKey(product).value_or(inAnyFamily), {kPackageName, kPackageVersion});
    std::vector<InstalledPackageEntry> packages;
    packages.reserve(rows.size());
    for (const auto& row : rows)
        packages.push_back({row[0], row[1]});
    return {status, std::move(packages)};
}

LumResult<bool> LumDBCommunicator::getPackageInstallStatus(const ProductRowKey& product, const PackageId& package)
{
    const auto count = selectValue(kPackages, packageKey(product, package), "count(*)");
    return {count.status, count.ok() && count.value != L"0"};
}

LumResult<std::wstring> LumDBCommunicator::getPackageMetaInfo(const ProductRowKey& product, const PackageId& package,
                                                              std::wstring_view key)
{
    return selectValue(kPackageMeta, with(packageKey(product, package), kKey, key), kValue);
}

LumDBError LumDBCommunicator::setPackageInstallStatus(const ProductRowKey& product, const PackageId& package,
                                                      PackageSharing sharing)
{
    const Key key = packageKey(product, package);
    const LumDBError status = insert(kPackages, key);
    if (status != LumDBError::Success || sharing == PackageSharing::Private)
        return status;
    return insert(kPackageReferences, with(key, kType, L""));
}

LumDBError LumDBCommunicator::setPackageMetaInfo(const ProductRowKey& product, const PackageId& package,
                                                 std::wstring_view key, std::wstring_view value, MetaWrite write)
{
    std::wstring newValue(value);
    if (write == MetaWrite::Append) {
        const auto [status, stored] = getPackageMetaInfo(product, package, key);
        if (isFailure(status))
            return status;
        if (!stored.empty() && contains(stored, value))
            return LumDBError::Success;
        if (!stored.empty())
            newValue += L"," + stored;
    }
    return insert(kPackageMeta, metaRow(packageKey(product, package), key, newValue));
}

LumDBError LumDBCommunicator::deletePackageRecords(const ProductRowKey& product, const PackageId& package)
{
    const Key key = packageKey(product, package);
    return remove({{kPackages, key}, {kPackageMeta, key}, {kPackageReferences, key}});
}

LumDBError LumDBCommunicator::setProductReferenceInfo(const ProductRowKey& referencing, const ProductRowKey& referenced)
{
    return insert(kProductReferences, with(with(productKey(referenced), kReferencing, referencing), kType, L""));
}

LumDBCommunicator::Products LumDBCommunicator::getProductDependentProductList(const ProductRowKey& product)
{
    return selectProducts(kProductReferences, productKey(product, kReferencing), kProduct);
}

LumDBCommunicator::Products LumDBCommunicator::getProductReferenceProductList(const ProductRowKey& product)
{
    return selectProducts(kProductReferences, productKey(product), kReferencing);
}

LumDBCommunicator::Products LumDBCommunicator::getInstalledProductList()
{
    return selectProducts(kProducts, ColumnMap{}, kProduct);
}

LumDBCommunicator::Products LumDBCommunicator::getPackageOwnerList(const std::wstring& sapCode)
{
    return selectProducts(kPackages, ColumnMap{{kProduct.sapCode, sapCode}}, kProduct);
}

LumDBCommunicator::Products LumDBCommunicator::getTopLevelInstalledProductList()
{
    Products all = getInstalledProductList();
    if (!all.ok())
        return all;

    std::vector<ProductRowKey> topLevel;
    for (const ProductRowKey& product : all.value) {
        if (product.family == ProcessorFamily::Any)
            continue;
        const LumDBError reference = findReferenceTo(product);
        if (isFailure(reference))
            return {reference};
        if (reference == LumDBError::NotFound)
            topLevel.push_back(product);
    }
    return {topLevel.empty() ? LumDBError::NotFound : LumDBError::Success, std::move(topLevel)};
}

LumDBError LumDBCommunicator::findReferenceTo(const ProductRowKey& product)
{
    const LumDBError byVersion = getProductReferenceProductList(product).status;
    if (byVersion != LumDBError::NotFound)
        return byVersion;

    const auto baseVersion = getProductMetaInfo(product, productMetaKeyText(LumProductMetaKey::BaseVersion));
    if (!baseVersion.ok())
        return baseVersion.status;
    return getProductReferenceProductList({product.sapCode, baseVersion.value, product.family}).status;
}

LumDBError LumDBCommunicator::resultOf(bool succeeded) const noexcept
{
    return succeeded ? LumDBError::Success : toLumDBError(sqlite_.lastResult());
}

LumResult<LumRecordSet> LumDBCommunicator::select(std::string_view table, const Key& key,
                                                  const std::vector<std::string_view>& columns)
{
    if (!key)
        return {LumDBError::BadArgument};
    std::optional<LumRecordSet> rows = sqlite_.getRecordsWithMapFromTable(*key, table, columns);
    if (!rows)
        return {resultOf(false)};
    return {rows->empty() ? LumDBError::NotFound : LumDBError::Success, std::move(*rows)};
}

LumResult<std::wstring> LumDBCommunicator::selectValue(std::string_view table, const Key& key, std::string_view column)
{
    const auto [status, rows] = select(table, key, {column});
    return {status, rows.empty() ? L"" : rows.front().front()};
}

LumDBCommunicator::Products LumDBCommunicator::selectProducts(std::string_view table, const Key& key,
                                                              const ProductColumns& columns)
{
    const auto [status, rows] = select(table, key, {columns.sapCode, columns.version, columns.family});
    std::vector<ProductRowKey> products;
    products.reserve(rows.size());
    for (const auto& row : rows)
        products.push_back({row[0], row[1], toFamily(row[2])});
    return {status, std::move(products)};
}

LumDBError LumDBCommunicator::insert(std::string_view table, const Key& row)
{
    return row ? resultOf(sqlite_.insertOrReplaceRecordWithMapIntoTable(*row, table)) : LumDBError::BadArgument;
}

LumDBError LumDBCommunicator::remove(std::initializer_list<TableRows> selections)
{
    for (const auto& [table, key] : selections) {
        if (!key)
            return LumDBError::BadArgument;
        if (!sqlite_.insertRecordWithMapIntoTable(*key, table))
            return resultOf(false);
    }
    return LumDBError::Success;
}

} // namespace LumWrapper
