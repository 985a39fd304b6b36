#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

enum class LumOpenMode : std::uint32_t { Read = 0, Write = 1 };

/// As a key, Any matches the rows of every family. It is also what an unknown stored text reads as.
enum class ProcessorFamily : std::uint32_t { X86 = 0, X64 = 1, Arm64 = 2, Any = 3 };

enum class ProductStatus : std::uint32_t {
    NotInstalled = 0,
    Installed = 1, ///< The only one that this library writes.
    InstalledOtherwise = 2,
    Missing = 3, ///< No row, or none that could be read.
};

constexpr bool countsAsInstalled(ProductStatus status) noexcept
{
    return status == ProductStatus::Installed || status == ProductStatus::InstalledOtherwise;
}

enum class PackageStatus : std::uint32_t { NotInstalled = 0, Installed = 1, Unreadable = 3 };

enum class LumProductMetaKey : std::uint32_t {
    AppLaunch = 0,
    InstallLang = 1,
    LatestInstalledVersion = 2, ///< Stored with the base version in place of the version.
    BaseVersion = 3,
    Platform = 4,
    ConflictingProcesses = 5,
    ConflictingProcessesXML = 6,
    Name = 7,
    BuildVersion = 8,
};

enum class LumPackageMetaKey : std::uint32_t {
    Type = 0,
    SequenceNumber = 1,
    UninstallLumX = 2,
    UninstallLumXHash = 3,
    UninstallLumXHash256 = 4,
    RepairLumX = 5,
    RepairLumXHash = 6,
    RepairLumXHash256 = 7,
    InstallSize = 8,
    ProcessorFamily = 9,
    TargetFolderList = 10,
};

/// Empty for a value that is no enumerator.
std::wstring_view productMetaKeyText(LumProductMetaKey key) noexcept;
std::wstring_view packageMetaKeyText(LumPackageMetaKey key) noexcept;

inline constexpr std::wstring_view kInstallDirMetaKey = L"InstallDir";

/// Whether a package also gets a row among those that products share.
enum class PackageSharing { Private, Shared };

enum class MetaWrite {
    Replace,
    Append, ///< Goes to the front of the stored comma-separated list, unless that holds the text somewhere.
};

/// Names a product's records. Of the platform ("win64") only its processor family counts.
struct ProductId {
    std::wstring sapCode;
    std::wstring version;
    std::wstring platform;

    auto operator<=>(const ProductId&) const = default;
};

/// Names a package's records within those of its product.
struct PackageId {
    std::wstring name;
    std::wstring version;

    auto operator<=>(const PackageId&) const = default;
};

using InstalledProductEntry = ProductId;
using InstalledPackageEntry = PackageId;

/// A product as the tables know it.
struct ProductRowKey {
    std::wstring sapCode;
    std::wstring version;
    ProcessorFamily family = ProcessorFamily::Any;
};
