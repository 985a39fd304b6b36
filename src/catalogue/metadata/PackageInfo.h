#pragma once

#include "catalogue/run/PackageTask.h"
#include "commands/AssetEntry.h"
#include "core/JVProperty.h"
#include "db/LumRecords.h"

#include <json/forwards.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>

class ApplicationManager;
class FelkoDBHelper;
class PDBHelper;
class ProductInfo;

/// A manifest that an install left behind, with the digests that prove it unaltered.
struct StoredManifest {
    std::wstring path{};
    std::wstring sha1{};
    std::wstring sha256{};
};

/// Each of these download failures earns a package one more attempt in a run.
struct DownloadRetryState {
    bool singleStream = false;
    bool afterSegmentValidationFailed = false;
    bool afterDownloadFailed = false;
    bool afterConnectionFailed = false;
    bool afterBadDownloadManifest = false;
    bool afterDownloadWriteFailed = false;
};

/// One package: its scalar members from Application.json or its values from the database, under case-insensitive keys,
/// and what its tasks hand on to each other.
///
/// The properties and `peer` are settled before the package gets its first task, and any thread may read them from
/// then on. The other data members belong to the one task of the package's chain that is running.
class PackageInfo : public JVProperty {
public:
    explicit PackageInfo(ProductInfo& parent);
    PackageInfo(const PackageInfo&) = delete;
    PackageInfo& operator=(const PackageInfo&) = delete;

    ProductInfo& parent() const noexcept { return parent_; }
    ApplicationManager& product() const noexcept;

    void parseJson(const Json::Value& package);

    /// Fills in the version, the processor family and the sequence number where they are missing.
    bool sanityCheck();

    /// All three throw Status::DatabaseError. The caller commits.
    void readFromDatabase(const PackageId& package, FelkoDBHelper& db);
    void writeToDatabase(FelkoDBHelper& db) const;
    void deleteFromDatabase(FelkoDBHelper& db) const;

    PackageId id() const { return {getPackageName(), getPackageVersion()}; }
    const std::wstring& getPackageName() const { return getProperty(L"PackageName"); }
    const std::wstring& getPackageVersion() const { return getProperty(L"PackageVersion"); }
    const std::wstring& getPackageCondition() const { return getProperty(L"Condition"); }
    const std::wstring& getTovuCoexistenceCode() const { return getProperty(L"TovuCoexistenceCode"); }

    /// The folder of the archive that holds the package's files: its alias, or else its name.
    const std::wstring& getStagingName() const;

    /// "(Name: Core Version: 1.0)"
    std::wstring getDisplayText() const;

    bool isCore() const { return getProperty(L"Type") == L"core"; }
    PackageSharing sharing() const;
    bool is64Bit() const;
    std::uint64_t downloadSize() const;
    std::uint64_t extractSize() const;
    std::int32_t installSequenceNumber() const;

    /// Checks the archive at `archivePath` against the package's signature. Only a dependency may be unsigned.
    bool verifyPackageZip() const;

    /// Any thread may call both. A task that has not finished took no time.
    void setTaskDuration(TaskKind kind, std::chrono::seconds duration) noexcept;
    std::chrono::seconds taskDuration(TaskKind kind) const noexcept;

    // For a package with a coexistence code, which stands in for a payload of the older installer. Failures are only
    // logged: they never fail a run.

    /// After the install: makes the product a dependant of the payload, and merges its media database.
    void registerInTovuPdb() const;

    /// Before the uninstall commands: opens the payload database, unregisters, and answers isRefCountedInTovu.
    bool releaseTovuRegistration() const;
    void unregisterFromTovuPdb(PDBHelper& pdb) const;

    /// True while others need the payload, and when that cannot be told. The package's files must then stay.
    bool isRefCountedInTovu(PDBHelper& pdb) const;

    /// After the package's records are gone: removes the payload, or its media records, unless others need it.
    void cleanupTovuPayload() const;

    /// On an installed package: the new one that replaces it. On a new package: the installed one, but only when that
    /// has the same version and its files are kept.
    PackageInfo* peer = nullptr;

    std::wstring archivePath;
    std::wstring downloadDir;
    bool ownsDownloadDir = false; ///< The library made that folder. Any other is the client's, and is never deleted.
    std::wstring extractDir;
    std::wstring manifestPath; ///< The package's own manifest, within `extractDir`.

    DownloadRetryState downloadRetryState;
    std::uint32_t extractAttempts = 0;

    InstalledPaths installedPaths;
    std::set<std::wstring> targetFolders;
    StoredManifest uninstallManifest;
    StoredManifest repairManifest;
    std::wstring uwpInfoXml;
    std::set<std::wstring> features;

private:
    static constexpr std::size_t kTaskKinds = static_cast<std::size_t>(TaskKind::Rollback) + 1;

    ProductInfo& parent_;
    std::array<std::atomic<std::chrono::seconds::rep>, kTaskKinds> taskSeconds_{};
};

bool compareInstallSequenceAscending(const PackageInfo& a, const PackageInfo& b);
bool compareInstallSequenceDescending(const PackageInfo& a, const PackageInfo& b);
