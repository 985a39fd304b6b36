#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The tables of felko.db. Other programs read the file, so every name stays as it is, letter case included.
namespace LumSchema {

constexpr std::int64_t kVersion = 2;
constexpr std::int64_t kCompatibilityVersion = 1;
constexpr std::wstring_view kVersionKey = L"schema_version";
constexpr std::wstring_view kCompatibilityVersionKey = L"schema_compatibility_version";

constexpr std::string_view kProducts = "product_installation_info";
constexpr std::string_view kProductMeta = "product_installation_meta_info";
constexpr std::string_view kPackages = "package_installation_info";
constexpr std::string_view kPackageMeta = "package_installation_meta_info";
constexpr std::string_view kProductReferences = "product_reference_info";
constexpr std::string_view kPackageReferences = "Package_reference_info";
constexpr std::string_view kUserActions = "user_action_info";
constexpr std::string_view kMeta = "lum_meta";

/// In the order of their migration.
inline constexpr std::array kDataTables{kProducts,          kProductMeta,       kPackages,   kPackageMeta,
                                        kProductReferences, kPackageReferences, kUserActions};

/// The three columns that name a product.
struct ProductColumns {
    std::string_view sapCode;
    std::string_view version;
    std::string_view family;
};

constexpr ProductColumns kProduct{"SAPCode", "ProductVersion", "ProcessorFamily"};
constexpr ProductColumns kReferencing{"ReferencingSAPCode", "ReferencingProductVersion", "ReferencingProcessorFamily"};
constexpr std::string_view kPackageName = "PackageName";
constexpr std::string_view kPackageVersion = "PackageVersion";
constexpr std::string_view kStatus = "Status";
constexpr std::string_view kType = "Type";
constexpr std::string_view kKey = "Key";
constexpr std::string_view kValue = "Value";

using Statements = std::vector<std::string>;

Statements createAllTables();
std::string createMetaTable();
Statements migrateFromVersion1();

} // namespace LumSchema
