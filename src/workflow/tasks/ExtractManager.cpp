#include "workflow/tasks/ExtractManager.h"

#include "catalogue/product/ExtractDirectory.h"
#include "core/Exceptions.h"
#include "core/ScopeExit.h"
#include "download/zip/JVZIPHelper.h"
#include "platform/fs/FileUtils.h"
#include "workflow/tasks/WorkFolders.h"

namespace JV {
namespace {

constexpr LogChannel kLog{L"Felko", L"ExtractManager"};

constexpr TaskWording kWording{
    kLog,
    L"Error occurred in extract of package %s. Error code: '%d' ",
    LogFormat<std::wstring>(L"Product is soft failed, hence ignoring extract task for package %s"),
};

constexpr std::uint32_t kMaxRetries = 3;
constexpr std::wstring_view kManifestExtension = L".lumx";

void verifyPackageZip(const RunningTask& task)
{
    if (task.product().getProperty(L"verifyZips") == L"true" && !task.package().verifyPackageZip()) {
        kLog.fatal(L"Package Zip could not be verified");
        throw CException(Status::ArchiveNotVerified);
    }
}

UnpackOutcome unpack(RunningTask& task)
{
    PackageInfo& package = task.package();
    std::uint64_t extractedBytes = 0;
    const auto onExtractProgress = [&](const ExtractProgressEvent& event) {
        if (task.state().isCancelled()) {
            kLog.debug(L"Stopping extract as cancel received");
            return ExtractReply::Stop;
        }
        if (event.byteCount != 0)
            task.reportProgress(extractedBytes += event.byteCount);
        if (event.type == ExtractEventType::EntryFinished)
            addInstalledPath(package.installedPaths, event.name, event.isFolder);
        return ExtractReply::Continue;
    };

    JVZIPHelper library;
    library.load();
    library.setLogger(logFunction());
    return library.decompressFile(package.archivePath, package.extractDir,
                                  task.product().getProperty(L"CompressionType"), onExtractProgress);
}

void extractPackage(RunningTask& task)
{
    PackageInfo& package = task.package();
    if (!package.extractDir.empty()) {
        kLog.info(L"Package='%s' version='%s' already extracted at path='%s'", package.getPackageName(),
                  package.getPackageVersion(), package.extractDir);
        return;
    }

    package.installedPaths.clear();
    package.extractDir = getExtractDirectory(package);
    kLog.info(L"Package %s Extract info - ExtractSize: %llu, ExtractPath:'%s'", package.getDisplayText(),
              package.extractSize(), package.extractDir);
    const UnpackOutcome outcome = unpack(task);
    if (outcome == UnpackOutcome::Unpacked)
        return;

    task.stopIfCancelled();
    if (outcome == UnpackOutcome::PathRefused || package.extractAttempts >= kMaxRetries)
        throw CException(Status::ExtractionFailed);
    kLog.info(L"Package extraction failed for '%d' time, Retrying", ++package.extractAttempts);
    throw RException();
}

void verifyExtraction(RunningTask& task)
{
    PackageInfo& package = task.package();
    std::vector<std::wstring> manifests = FileUtils::GetFilesInDirectory(package.extractDir, kManifestExtension, false);
    if (manifests.empty()) {
        const std::wstring staging = FileUtils::JoinPath(package.extractDir, package.getStagingName());
        manifests = FileUtils::GetFilesInDirectory(staging, kManifestExtension, false);
    }

    if (manifests.size() != 1) {
        constexpr auto kReason =
            L"Error occurred in extract. Number of lumx file inside extract folder not as per expectation";
        kLog.fatal(kReason);
        task.setErrorDetails(kReason);
        throw CException(Status::PackageNotGenuine);
    }
    package.manifestPath = manifests.front();
}

} // namespace

void ExtractManager::execute(RunningTask& task)
{
    task.perform(kWording, [&task] {
        ScopeExit cleanUp([&task] { discardExtractFolder(task.package(), kLog); });
        verifyPackageZip(task);
        extractPackage(task);
        verifyExtraction(task);
        cleanUp.dismiss();

        discardDownloadFolder(task.package(), kLog, L"Deleting download folder '%s'");
    });
}

} // namespace JV
