#pragma once

#include "catalogue/metadata/PackageInfo.h"
#include "core/JVProperty.h"
#include "core/WorkflowType.h"
#include "core/sync/NamedLock.h"
#include "db/LumRecords.h"
#include "platform/product/ArpEntry.h"

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

/// What the run lists among the installed programs once it has recorded the build.
struct NotedListing {
    ArpEntry entry;
    std::uint64_t size = 0;
};

/// A product of a run, as its note names it.
struct NotedProduct {
    WorkflowType type = WorkflowType::Install;
    ProductId build;           ///< What the run records; for an uninstall, what it removes.
    ProductId replaced;        ///< The installed build that the run replaces or removes. No code when there is none.
    std::wstring buildVersion; ///< Of `build`: it tells whether the run got as far as recording it.
    std::wstring installDir;
    bool isDependency = false;

    /// The stored manifests of the installed packages that the run removes, which go once the new build is recorded.
    std::vector<std::wstring> supersededManifests{};

    std::optional<NotedListing> listing{};

    /// Not the product that the user asked for, and with no build of it on the machine before the run.
    bool isNewDependency() const noexcept { return isDependency && replaced.sapCode.empty() && isInstallType(type); }
};

/// The copy of a folder, or of a single file, that a rollback puts back.
struct NotedBackup {
    std::wstring sapCode;
    std::wstring path;
    std::wstring copy;
    bool isFile = false;
};

/// A package as its records describe it.
struct NotedRecord {
    PropertyMap properties; ///< The few that undoing it and its records need.
    StoredManifest uninstallManifest{};
    StoredManifest repairManifest{};
    std::set<std::wstring> targetFolders{};
    std::wstring uwpInfoXml{};
};

/// A package whose install has begun to change the machine.
struct NotedPackage {
    std::wstring sapCode;
    PropertyMap properties;      ///< The same few.
    std::wstring repairManifest; ///< Where its install writes that.

    /// Its uninstall manifest as each writing left it. The newest that is intact undoes the package.
    std::vector<StoredManifest> uninstallManifests{};

    /// For a package that the new build keeps as it is, whose records move over: the installed one, as it was.
    std::optional<NotedRecord> kept{};
};

/// What a run that changes products keeps on disk while it works, so that the next run can finish or undo the work
/// should this one be killed: the builds that it replaces, the backup of their folders, and how to undo each package
/// that it has begun to install. Each change is on disk before the step that it describes begins, and the whole note
/// is replaced at once, so that a kill never leaves half of one.
///
/// Any thread may call.
class RunNote {
public:
    /// Writes it. Throws Status::XmlError.
    RunNote(WorkflowType operation, bool rollsBack, std::vector<NotedProduct> products);

    /// The notes that runs which did not end left behind, of those that name one of these products. One that cannot be
    /// read is passed over.
    static std::vector<std::unique_ptr<RunNote>> findNaming(std::span<const std::wstring> sapCodes);

    WorkflowType operation() const noexcept { return operation_; }

    /// Whether the run brings the installed builds back when it does not complete.
    bool rollsBack() const;
    std::vector<NotedProduct> products() const;
    std::vector<NotedBackup> backups() const;
    std::vector<NotedPackage> packages() const;
    std::vector<std::wstring> workFolders() const;

    // Each throws Status::XmlError, and the note then stays as it was.

    void setRollsBack(bool rollsBack);
    void addBackup(NotedBackup backup);

    /// A folder of its own in which the run downloads or unpacks, which goes with the run.
    void addWorkFolder(const std::wstring& folder);
    /// A name that was noted before its folder was made, and that turned out to be somebody else's.
    void removeWorkFolder(const std::wstring& folder);

    /// Notes the package with its uninstall manifest as it is now, or adds that manifest to the package's.
    void addPackage(const PackageInfo& package, const std::wstring& repairManifest);

    /// Forgets the other products.
    void keepOnly(std::span<const ProductId> builds);

    /// Once the work is done, or undone. Afterwards the note names nothing.
    void remove() noexcept;

private:
    struct Content {
        bool rollsBack = false;
        std::vector<NotedProduct> products;
        std::vector<NotedBackup> backups;
        std::vector<NotedPackage> packages;
        std::vector<std::wstring> workFolders;
    };

    RunNote(std::wstring path, WorkflowType operation, Content content);

    static std::unique_ptr<RunNote> read(const std::wstring& path);

    /// With the lock held.
    void write(const Content& content) const;

    template <typename Change>
    void change(Change change);

    const std::wstring path_;
    const WorkflowType operation_;

    mutable NamedLock lock_{L"RunNote"};
    Content content_;
};
