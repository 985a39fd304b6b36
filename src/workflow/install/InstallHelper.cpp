#include "workflow/install/InstallHelper.h"

#include "catalogue/product/PackageCommands.h"
#include "catalogue/run/ErrorDetails.h"
#include "commands/CommandGenerator.h"
#include "core/Exceptions.h"
#include "core/ScopeExit.h"
#include "db/FelkoDBHelper.h"
#include "platform/fs/FileUtils.h"
#include "workflow/install/CommandSteps.h"
#include "workflow/install/StoredManifests.h"
#include "workflow/tasks/WorkFolders.h"

#include <algorithm>
#include <optional>

namespace {

constexpr LogChannel kLog{L"Felko", L"InstallHelper"};

constexpr TaskWording kWording{
    kLog,
    L"Error occurred in install of package %s. Error code: '%d'",
    LogFormat<std::wstring>(L"Product is soft failed, hence ignoring install task for package %s"),
};

/// The statuses of what a product works without: permissions, shortcuts, display names, fonts, icons and time stamps.
constexpr std::uint32_t kWarnings[] = {154, 155, 156, 158, 161, 168, 172, 173, 174, 185, 186, 187};

bool isWarning(Status code)
{
    return std::ranges::count(kWarnings, toUnderlying(code)) != 0;
}

void takeOverManifest(StoredManifest& manifest, std::wstring path, const StoredManifest& installed)
{
    manifest.path = std::move(path);
    if (!installed.sha256.empty())
        manifest.sha256 = installed.sha256;
    else
        manifest.sha1 = installed.sha1;
}

/// A package that is installed again over its own record, as a run that ended after it had recorded the package
/// leaves it, may have had its manifests under other names: a package that an update kept retains its repair manifest.
std::vector<std::wstring> recordedManifests(const PackageInfo& package, FelkoDBHelper& db)
{
    std::vector<std::wstring> paths;
    for (const LumPackageMetaKey key : {LumPackageMetaKey::UninstallLumX, LumPackageMetaKey::RepairLumX}) {
        std::wstring path = db.getPackageMetaInfo(package.parent().id(), package.id(), key);
        if (!path.empty())
            paths.push_back(std::move(path));
    }
    return paths;
}

/// Throws Status::DatabaseError unless the package and its product can be recorded now, which it tries and takes back:
/// a database that is busy or damaged, or that refuses their rows, is found before any file is placed.
void confirmRecordsCanBeStored(const PackageInfo& package)
{
    const ProductId product = package.parent().id();
    FelkoDBHelper db(LumOpenMode::Write);
    const ScopeExit takeBack([&db] { db.rollback(); });
    db.lockExclusively();
    db.setProductInstallStatus(product);
    db.setProductInstallDir(product, package.parent().installDir());
    db.setPackageInstallStatus(product, package.id(), package.sharing());
    db.setPackageMetaInfo(product, package.id(), LumPackageMetaKey::Type, package.getProperty(L"Type"));
}

void deleteSupersededManifests(const std::vector<std::wstring>& recorded, const PackageInfo& package)
{
    for (const std::wstring& path : recorded) {
        if (!equalsNoCase(path, package.uninstallManifest.path) && !equalsNoCase(path, package.repairManifest.path))
            FileUtils::DeleteFileAtPath(path, true);
    }
}

} // namespace

void InstallHelper::run(RunningTask& task)
{
    task.perform(kWording, [&task] {
        InstallHelper helper(task);
        if (task.dbOnly())
            return helper.finish();
        try {
            helper.installFiles();
            helper.finish();
        } catch (const JV::CException&) {
            helper.undoUnrecordedFiles();
            throw;
        }
    });
}

void InstallHelper::installFiles()
{
    if (isInstalledInBackground(package_))
        kLog.debug(L"Skipping conflicting process check in OnDemand & deferred mode for non-core package");
    else
        holdForConflictingProcesses(task_, kLog);

    kLog.debug(L"Populating install data for package='%s' and version='%s'", package_.getPackageName(),
               package_.getPackageVersion());
    const XMLParser manifest = loadManifest();

    task_.stopIfCancelled();
    const Wow64FsRedirection redirection = redirectionFor(package_);
    populateCommandProperties();
    const CommandList commands = generateInstallCommands(manifest);

    task_.stopIfCancelled();
    confirmRecordsCanBeStored(package_);
    // Should the run end before the commands do, the next run can undo them with this, whatever they got to.
    const std::vector<std::wstring> planned = plannedUninstallRecords(commands);
    writeUninstallManifest(planned);
    executeCommands(commands);
    if (uninstallRecords_ != planned)
        writeUninstallManifest(uninstallRecords_);
    writeStoredManifest(package_, StoredManifestKind::Repair, repairRecords_);
}

std::vector<std::wstring> InstallHelper::plannedUninstallRecords(const CommandList& commands) const
{
    std::vector<std::wstring> records;
    for (const auto& command : commands) {
        if (const std::wstring element = command->getUninstallXml(); !element.empty())
            records.push_back(withInstallDirToken(element));
    }
    return records;
}

/// The run's note learns of each version before it replaces the one before.
void InstallHelper::writeUninstallManifest(const std::vector<std::wstring>& records)
{
    writeStoredManifest(package_, StoredManifestKind::Uninstall, records, [this] {
        task_.product().noteInstall(package_, storedManifestPath(package_, StoredManifestKind::Repair));
    });
}

// Files that no record names could never be removed again, so a package is installed whole or not at all. What the
// commands did is undone from the records in hand, which need no file: the failure may be that none can be written.
void InstallHelper::undoUnrecordedFiles()
{
    if (!hasPlacedFiles_)
        return;
    kLog.warn(L"Undoing the install of package '%s', which did not complete", package_.getDisplayText());
    try {
        undoInstall(task_, kLog, uninstallManifestXml(package_, uninstallRecords_));
    } catch (const std::exception&) {
        // The failure that led here is the one to report.
        kLog.error(L"The install of package '%s' could not be undone", package_.getDisplayText());
    }
}

XMLParser InstallHelper::loadManifest() const
{
    const std::wstring& path = package_.manifestPath;
    if (!FileUtils::PathExists(path)) {
        kLog.fatal(L"Lumx path not found at path '%s'", path);
        throw JV::CException(Status::BadPackageManifest);
    }
    if (!FileUtils::PathExists(package_.extractDir)) {
        kLog.fatal(L"Extract directory for package '%s' not found at path '%s'", package_.getPackageName(),
                   package_.extractDir);
        throw JV::CException(Status::SourceMissing);
    }

    XMLParser manifest;
    if (!manifest.initWithXMLPath(path)) {
        kLog.fatal(L"Failed to initialize xml at path '%s'", path);
        throw JV::CException(Status::BadPackageManifest);
    }
    if (const std::wstring name = manifest.stringValueForXQuery(L"/Package/PackageName").value_or(L"");
        name != package_.getPackageName()) {
        kLog.fatal(L"Package name mismatched from application.json (%s) and package xml ('%s')",
                   package_.getPackageName(), name);
        throw JV::CException(Status::BadPackageManifest);
    }
    return manifest;
}

void InstallHelper::populateCommandProperties()
{
    properties_ = makeCommandProperties(package_);
    properties_.setProperty(L"StagingFolder", FileUtils::JoinPath(package_.extractDir, package_.getStagingName()));
    properties_.setProperty(L"SourceFolder", package_.extractDir);
    properties_.setProperty(L"currentPackageName", package_.getPackageName());
}

CommandList InstallHelper::generateInstallCommands(const XMLParser& manifest)
{
    // The manifest came with the archive, but is not installed.
    package_.installedPaths.erase({.target = FileUtils::GetRelativePath(package_.extractDir, package_.manifestPath)});

    CommandList commands;
    AssetPathIndex index{package_.installedPaths, {}};
    const Status code =
        FelkoHelperUtils::mapCommandErrorCode(generateCommands(package_.manifestPath, properties_, commands, &index));
    if (isWarning(code)) {
        kLog.warn(L"Warning (%d) in getting commands for lumx at path '%s'", code, package_.manifestPath);
    } else if (code != Status::Success) {
        kLog.fatal(L"Error (%d) in getting commands for lumx at path '%s'", code, package_.manifestPath);
        throw JV::CException(code);
    }
    package_.targetFolders.merge(index.tokenizedTargets);

    if (package_.parent().getIsUWPProduct()) {
        if (const XMLNode app = manifest.getNodeForXQuery(L"/Package/Commands/AddUWPAppx"))
            package_.uwpInfoXml = manifest.getXMLStringOfNode(app).value_or(L"");
    }
    return commands;
}

void InstallHelper::executeCommands(const CommandList& commands)
{
    logProperties(properties_, kLog);
    kLog.debug(L"Executing install commands");
    task_.product().addRollbackPackage(package_);
    hasPlacedFiles_ = true;

    for (const auto& command : commands) {
        const Status code = FelkoHelperUtils::mapCommandErrorCode(command->execute());
        if (code == Status::Success) {
            recordSuccess(*command);
            continue;
        }

        const bool goesOn = isWarning(code);
        kLog.log(goesOn ? LogLevel::Warn : LogLevel::Fatal,
                 L"%s (Code = %d) executing in command '%s' for package: '%s', version:%s",
                 goesOn ? L"Warning" : L"Error", code, command->getName(), package_.getPackageName(),
                 package_.getPackageVersion());
        if (!goesOn) {
            task_.setErrorDetails(FelkoHelperUtils::makeCompositeKey(command->getErrorDetails()));
            writeUninstallManifest(uninstallRecords_);
            throw JV::CException(code);
        }
    }
}

void InstallHelper::recordSuccess(const JV::JVCommand& command)
{
    const CommandKind kind = command.getKind();
    if (kind == CommandKind::Font)
        task_.product().setFontsChanged();

    const auto add = [this](std::vector<std::wstring>& records, const std::wstring& element) {
        if (!element.empty())
            records.push_back(withInstallDirToken(element));
    };
    add(uninstallRecords_, command.getUninstallXml());
    if (kind != CommandKind::FileDelete && kind != CommandKind::FolderDelete)
        add(repairRecords_, command.getRepairXml());
}

/// So that the records hold wherever the folder is later found.
std::wstring InstallHelper::withInstallDirToken(const std::wstring& element) const
{
    const std::wstring& installDir = properties_.getProperty(L"INSTALLDIR");
    return installDir.empty() ? element : replaceAll(element, installDir, L"[INSTALLDIR]");
}

void InstallHelper::takeOverFrom(const PackageInfo& installed, const std::wstring& manifestPath)
{
    task_.product().addRollbackPackage(package_);

    takeOverManifest(package_.uninstallManifest, manifestPath, installed.uninstallManifest);
    takeOverManifest(package_.repairManifest, installed.repairManifest.path, installed.repairManifest);
    package_.uwpInfoXml = installed.uwpInfoXml;
    package_.targetFolders.insert(installed.targetFolders.begin(), installed.targetFolders.end());
}

void InstallHelper::finish()
{
    // A package whose files are in place is recorded even after a cancel: nothing else could remove them later.
    if (task_.dbOnly())
        task_.stopIfCancelled();
    std::optional<UninstallManifestMove> handover;
    if (package_.peer) {
        // The note learns of the handover before the manifest's copy is made, so that a later run can complete or
        // undo it whenever this one ends.
        takeOverFrom(*package_.peer, storedManifestPath(package_, StoredManifestKind::Uninstall));
        task_.product().noteInstall(package_, {});
        handover.emplace(package_.peer->uninstallManifest.path, package_.uninstallManifest.path, kLog);
        package_.uninstallManifest.path = handover->path();
    }

    FelkoDBHelper db(LumOpenMode::Write);
    // Rows of a package whose files are then undone would name what is not there, and a package that an update keeps
    // stays on the installed build's record until the new build's rows for it are stored whole.
    ScopeExit dropPartialRecord([&] { db.rollback(); });
    const std::vector<std::wstring> recorded = recordedManifests(package_, db);
    if (package_.peer)
        package_.peer->deleteFromDatabase(db);
    package_.writeToDatabase(db);
    db.commit();
    dropPartialRecord.dismiss();
    if (handover)
        handover->complete();
    // Only a package on record can ever take its registration back.
    if (!package_.getTovuCoexistenceCode().empty())
        package_.registerInTovuPdb();
    deleteSupersededManifests(recorded, package_);

    discardExtractFolder(package_, kLog);
}
