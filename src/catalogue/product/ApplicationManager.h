#pragma once

#include "catalogue/backup/FolderBackup.h"
#include "catalogue/coexistence/ProductLock.h"
#include "catalogue/metadata/ProductInfo.h"
#include "catalogue/run/PackageTask.h"
#include "catalogue/run/ProgressMessage.h"
#include "catalogue/run/RunNote.h"
#include "catalogue/run/RunState.h"
#include "catalogue/run/WorkingDirectory.h"
#include "catalogue/services/AppManifestDownloader.h"
#include "core/ClientMode.h"
#include "core/JVProperty.h"
#include "core/WorkflowType.h"
#include "core/log/LogChannel.h"
#include "core/sync/NamedLock.h"
#include "platform/product/ArpEntry.h"

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct PreviousInstallation;

/// What a run knows of a product before it has read anything.
struct ProductSetup {
    ClientMode clientMode = ClientMode::Desktop;
    std::wstring sapCode{};
    std::wstring version{};
    WorkflowType workflowType = WorkflowType::Install;
    bool esdMode = false; ///< Its files come from the media folder in its "esdDirectory" property.
    bool isDependency = false;
    bool isImplied = false; ///< The request does not name it: the run removes it because its user goes or changes.
};

enum class CommitStage {
    Early, ///< Not all of the product's packages have been installed by this run; tasks may still be running.
    Final,
};

/// One product of a run, and the steps that the run takes with it, in their order. A step that fails throws
/// JV::CException; one that meets a cancel throws JV::EException.
///
/// The steps run on the workflow's thread. Any thread may use the properties, the flags and addRollbackPackage, and,
/// once tasks have started, read the rest.
class ApplicationManager {
public:
    /// `progress` and `state` are the run's, and outlive the product.
    ApplicationManager(ProductSetup setup, ProgressSink& progress, RunState& state);
    ApplicationManager(const ApplicationManager&) = delete;
    ApplicationManager& operator=(const ApplicationManager&) = delete;

    /// Deletes the backup and, except after a download-only run, the packages' work folders. No task may be running.
    ~ApplicationManager();

    /// The same now. No task may be running.
    void discardWorkFolders();
    /// A run that ends before the product is on record leaves no empty install folder that it made, nor the empty
    /// folders above it that it made. Only once the run has given the current folder back can Windows remove it.
    void discardMadeInstallFolder() noexcept;

    const std::wstring& sapCode() const noexcept { return setup_.sapCode; }

    /// With a media folder, populateInstallData replaces it by the version that is found there.
    const std::wstring& requestedVersion() const noexcept { return setup_.version; }

    /// The code, the requested version and the platform; and the same with the base version.
    ProductId id() const { return {sapCode(), requestedVersion(), getPlatform()}; }
    ProductId baseId() const { return {sapCode(), getBaseVersion(), getPlatform()}; }

    ClientMode clientMode() const noexcept { return setup_.clientMode; }
    bool esdMode() const noexcept { return setup_.esdMode; }
    bool isDependency() const noexcept { return setup_.isDependency; }

    /// What the run does with this product. checkPreviousInstallation refines it.
    WorkflowType workflowType() const noexcept { return workflowType_; }
    void setWorkflowType(WorkflowType type);

    // The properties, under case-insensitive keys: the request's settings, the values of Application.json, the folders.

    std::wstring getProperty(std::wstring_view key) const;
    std::wstring getExpandedProperty(std::wstring_view key) const;
    std::wstring getPlatform() const { return getProperty(L"Platform"); }
    JVProperty copyProperties() const;
    void setProperty(std::wstring_view key, std::wstring_view value);
    void setProperties(const PropertyMap& properties);

    /// Takes the settings that come with a resume, but keeps the folder, languages and install type of the run.
    void applyResumeSettings(const JVProperty& settings);

    // The flags. None is ever cleared.

    bool isSkipped() const noexcept { return skip_; }
    void setSkip() noexcept { skip_ = true; }

    /// The run can succeed without this product.
    bool isSoftDependency() const noexcept { return softDependency_; }
    void setSoftDependency() noexcept { softDependency_ = true; }
    bool isSoftFailed() const noexcept { return softDependencyFailed_; }
    void setSoftFailed() noexcept { softDependencyFailed_ = true; }

    void setFontsChanged() noexcept { fontsChanged_ = true; }

    // The records. Each is null until the step that reads it, and in a run that has no use for it.

    /// From Application.json.
    ProductInfo* productInfo() const noexcept { return productInfo_.get(); }

    /// The build that the run replaces, extends or removes.
    ProductInfo* installedProductInfo() const noexcept { return installedProductInfo_.get(); }

    ProductInfo* repairProductInfo() const noexcept { return repairProductInfo_.get(); }

    // Of the build in Application.json, or else of the installed one.

    /// The requested version when there is none.
    std::wstring getBaseVersion() const;
    std::wstring getProductVersion() const;
    bool getIsNonVyProduct() const;
    bool getIsUWPProduct() const;

    // Reading Application.json.

    void fetchApplicationJson();
    void loadEsdApplicationJson();
    void populateInstallData();

    /// The entry for the install language, or else for "en_US", of the language table at the dotted path.
    std::wstring getLocalizedJsonValue(std::string_view path) const;

    // Comparing with what is installed.

    void resolveInstallType(const std::vector<std::wstring>& requestedModules);
    void checkPreviousInstallation();
    void populateRepairData();

    /// For a product to uninstall that is not there: skips an implied one, and throws Status::Unexpected for any other.
    void checkInstalledProductExists();

    /// An uninstall of this product that did not end has been finished: the run goes on with the products that that one
    /// had selected, also when this one is gone.
    void resumeInterruptedRemoval() noexcept { removalResumed_ = true; }

    // Checking the product against the machine, and settling where and how it is installed.

    void sanitizeData();
    void setPathTokens();
    void acquireProductLock() { productLock_.acquire(sapCode()); }
    void releaseProductLock() noexcept { productLock_.release(); }
    bool holdsProductLock() const noexcept { return productLock_.isHeld(); }
    void loadConflictingProcessXml();
    void resolveInstallDirectoryAndLanguage();

    /// For the uninstall of an app package. Unlike a run's other checks it ends the programs that are safe to end.
    void waitForConflictingProcesses();

    // Choosing packages.

    void sortPackages();

    /// Makes the selection that suits the product's type. The tasks are added, and not yet started.
    void selectPackages(TaskQueue& queue);

    /// The owners of the task chains, in the order in which to start them.
    const std::vector<PackageInfo*>& taskPackages() const noexcept { return taskPackages_; }

    std::vector<std::wstring> selectedModuleIds() const;

    void verifyEsdPackageZips();
    std::uint64_t getRequiredSize(bool rollbackEnabled) const;

    /// Also creates the folder and enters it.
    void validateInstallDirectory(bool rollbackEnabled, WorkingDirectory& workingDirectory);

    // Recording the outcome.

    /// All or nothing: after Status::DatabaseError the product is on record as it was.
    void commitProductInstall(CommitStage stage);

    /// The same for the products of one run together, in one transaction, which also takes `alsoWrite`.
    static void commitProductInstalls(std::span<ApplicationManager* const> products, CommitStage stage,
                                      const std::function<void(FelkoDBHelper&)>& alsoWrite = {});

    void handleNoPackageToProcess();

    // Undoing an update.

    /// Throws Status::BackupFailed. A cancel ends it quietly.
    void backupFolders();

    /// The package's install is about to change the machine.
    void addRollbackPackage(PackageInfo& package);

    /// From now on the run notes there what it backs up and installs, before it changes anything. The note outlives
    /// the product.
    void noteIn(RunNote& note) noexcept { note_ = &note; }

    /// Tells the run's note how to undo the package as its uninstall manifest is now. Throws Status::XmlError.
    void noteInstall(const PackageInfo& package, const std::wstring& repairManifest);

    /// Tells the run's note of a work folder that the run has made. Throws Status::XmlError.
    void noteWorkFolder(const std::wstring& folder) const;
    void forgetWorkFolder(const std::wstring& folder) const;

    /// What the run's note says of this product before the tasks start.
    NotedProduct notedProduct() const;

    /// The packages whose install has begun to change the machine, in that order.
    std::vector<PackageInfo*> rollbackPackages() const;

    /// Set before the tasks start: whether the run may bring the installed build back after a failure or a cancel.
    void setRollbackPossible(bool possible) noexcept { rollbackPossible_ = possible; }

    /// Whether the records of each package that the run removes go as soon as its files are gone, so that they never
    /// name what is not there, rather than with the product's. They stay while a rollback may still bring it back.
    bool forgetsPackagesAtOnce() const noexcept
    {
        const WorkflowType type = workflowType();
        return (type == WorkflowType::Uninstall || type == WorkflowType::Update) && !rollbackPossible_;
    }

    /// For a product to uninstall of a run that ended early: whether that left it with no package on record, so that it
    /// is to go whole. False also when the database cannot tell.
    bool isLeftWithoutPackages() const;

    /// Adds and starts a task for each of those packages, the newest first, and answers how many there are.
    std::size_t queueRollbackTasks(TaskQueue& queue);

    /// Answers an error text, which is empty when all was put back.
    std::wstring rollbackFolders();

    /// Adds a task for each package of the installed build, and makes those the taskPackages(). It starts none.
    void queueRepairTasks(TaskQueue& queue);

    /// Lists the installed build again among the programs when the run took its entry away, but not its records.
    void relistRemovedBuild();

    /// Leaves the backup on disk, for a later run that is to finish the rollback.
    void keepBackup() noexcept { backup_.keep(); }
    void discardBackup() { backup_.discard(); }

    // Finishing the work of a run that was killed.

    /// Takes over what the note of that run says of this product: the build that the run replaced, as the records
    /// have it now, and the backup; and the packages that it began to install, either all of them or those that it did
    /// not get as far as recording. Throws Status::DatabaseError.
    void adoptInterruptedRun(const NotedProduct& noted, const RunNote& note, bool unrecordedOnly);

private:
    static constexpr LogChannel kLog{L"Felko", L"ApplicationManager"};

    /// Letter case is ignored, as it is among the properties.
    static PropertyMap withoutKeys(PropertyMap properties, std::span<const std::wstring_view> keys);

    /// The record from Application.json, or else the installed one, or null.
    const ProductInfo* describingInfo() const noexcept;

    std::wstring chooseApplicationJsonFolder() const;

    void adaptTo(const PreviousInstallation& previous);
    void readUnrecordedBuilds(FelkoDBHelper& db);
    void setInstallLanguages(const std::wstring& languages);
    std::wstring chooseInstallDirectory(const std::wstring& requested) const;
    std::wstring defaultInstallDirectory(const std::wstring& requested) const;

    void keepUserPreferencesWhenUnattended();
    PackageInfo& adoptNotedPackage(const NotedPackage& noted);
    void adoptKeptPackage(PackageInfo& package, const NotedRecord& kept);

    void selectPackagesForInstall(TaskQueue& queue);
    void selectPackagesForUninstall(TaskQueue& queue);
    void selectPackagesForRepair(TaskQueue& queue);
    void selectPackagesForDownload(TaskQueue& queue);
    void selectInstalledModules();
    bool isPackageApplicable(const PackageInfo& package) const;
    void selectForInstall(PackageInfo& package, TaskQueue& queue);
    void addOwnTask(TaskKind kind, PackageInfo& package, TaskQueue& queue);

    bool changesRecords() const noexcept;
    void replaceRecords(CommitStage stage, FelkoDBHelper& db) const;
    void completeCommit(CommitStage stage, FelkoDBHelper& db) const;
    void removeTracesOfInstalledBuild(CommitStage stage, FelkoDBHelper& db) const;
    void listAsInstalledProgram() const;
    std::uint64_t installedSize() const;
    std::optional<NotedListing> notedListing() const;

    ProductSetup setup_;
    ProgressSink& progress_;
    RunState& state_;

    std::atomic<WorkflowType> workflowType_;
    std::atomic<bool> skip_ = false;
    std::atomic<bool> softDependency_ = false;
    std::atomic<bool> softDependencyFailed_ = false;
    std::atomic<bool> fontsChanged_ = false;
    std::atomic<bool> rollbackPossible_ = false;
    RunNote* note_ = nullptr;           ///< Set before the tasks start.
    bool installedCopyMissing_ = false; ///< The database lists a build whose folder is gone.
    /// The highest folder of the install folder's path that this run made, until the product is on record.
    std::wstring madeInstallFolder_;
    bool removalResumed_ = false;

    /// Guards the next two. It is never held across a call into a run's other parts.
    mutable NamedLock lock_{L"ApplicationManager"};
    JVProperty properties_;
    std::vector<PackageInfo*> rollbackPackages_;

    std::wstring appJsonText_;
    DownloadedManifest appJsonDownload_;
    Json::Value appJsonRoot_;

    std::unique_ptr<ProductInfo> productInfo_;
    std::unique_ptr<ProductInfo> installedProductInfo_;
    std::unique_ptr<ProductInfo> repairProductInfo_;
    std::vector<std::unique_ptr<ProductInfo>>
        unrecordedBuilds_; ///< Of the product, left in its folder; see readUnrecordedBuilds.

    std::vector<std::wstring> requestedModuleList_;
    std::vector<const ModuleInfo*> selectedModules_;
    std::vector<PackageInfo*> installPackages_;   ///< What the product will consist of, with a task or without.
    std::vector<PackageInfo*> downloadPackages_;  ///< Those that got an install task.
    std::vector<PackageInfo*> uninstallPackages_; ///< The installed ones whose files go.
    std::vector<PackageInfo*> taskPackages_;

    ProductLock productLock_;
    FolderBackup backup_;
    std::optional<SavedArpEntry> removedArpEntry_; ///< As it was before a commit of this run took it off the list.
};
