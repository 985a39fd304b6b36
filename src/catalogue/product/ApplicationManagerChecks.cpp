/*
 * Guards a product run before it touches the machine: the parsed metadata must agree with the
 * requested code and version, the local package archives must be there, and conflicting processes
 * must have ended. A failed metadata or archive check is logged as fatal and thrown, whereas a
 * conflict XML that cannot be read only leaves a warning. The conflict XML goes to both product
 * infos, and the later wait uses the process list of the installed one, so loading comes before
 * waiting.
 */
#include "catalogue/product/ApplicationManager.h"

#include "catalogue/checks/SystemRequirements.h"
#include "catalogue/conflicts/ConflictWait.h"
#include "core/Exceptions.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"

void ApplicationManager::sanitizeData()
{
    // Needs productInfo_, which populateInstallData creates from the metadata, so parsing has to
    // come first.
    ProductInfo& info = *productInfo_;
    kLog.info(L"Sanitizing data for product-'%s' ", info.getProductName());

    if (info.getSapCode() != sapCode()) {
        kLog.fatal(L"Sanity check for SapCode failed. SapCode '%s' is passed but in Application.JSON it is '%s'",
                   sapCode(), info.getSapCode());
        throw JV::CException(concat(L"Sanity check for SapCode failed. SapCode ", sapCode(),
                                    L" does not match the SapCode ", info.getSapCode(),
                                    L" mentioned in Application JSON"),
                             Status::BadMetadata);
    }
    if (info.getTirskVersion() != requestedVersion()) {
        kLog.fatal(
            L"Sanity check for product version failed. Version '%s' is passed but in Application.JSON it is '%s'",
            requestedVersion(), info.getTirskVersion());
        throw JV::CException(concat(L"Sanity check for product version failed. Version ", requestedVersion(),
                                    L" does not match the Version ", info.getTirskVersion(),
                                    L" mentioned in Application JSON"),
                             Status::BadMetadata);
    }
    if (!info.sanityCheck()) {
        kLog.fatal(L"Sanity check for product-'%s' installation failed", info.getProductName());
        throw JV::CException(L"Sanity check for product failed.", Status::BadMetadata);
    }
    checkClientVersion(info);

    if (const std::wstring& builder = info.getProperty(L"JVBuilderVersion"); !builder.empty())
        kLog.info(L"JV Packager Version-'%s' ", builder);
}

void ApplicationManager::verifyEsdPackageZips()
{
    const std::wstring mediaFolder = getProperty(L"esdDirectory");
    // In the other modes the extraction checks each signature when its turn comes.
    const bool checksSignatures = clientMode() == ClientMode::Standalone && getProperty(L"verifyZips") == L"true";

    for (PackageInfo* package : downloadPackages_) {
        const std::wstring archive = FileUtils::JoinPath(mediaFolder, package->getPackageName() + L".zip");
        // An empty media folder fails at the first package, whatever the joined path looks like.
        // With no packages to download the loop never runs, and an empty folder is accepted.
        if (mediaFolder.empty() || !FileUtils::PathExists(archive)) {
            kLog.fatal(L"Package Zip '%s' is not present in ESD Mode", archive);
            throw JV::CException(Status::ArchiveMissing);
        }

        // A relative path would not survive the change into the install folder.
        package->archivePath = FileUtils::CanonicalPath(archive);
        if (checksSignatures && !package->verifyPackageZip()) {
            kLog.fatal(L"Package Zip could not be verified");
            throw JV::CException(Status::ArchiveNotVerified);
        }
    }
}

void ApplicationManager::loadConflictingProcessXml()
{
    const std::wstring path = getProperty(L"conflictXML");
    if (path.empty())
        return;

    const auto xml = FileUtils::ReadFileContent(path);
    if (!xml) {
        kLog.warn(L"Unable to load conflicting process XML '%s' from disk", path);
        return;
    }
    // Either pointer may be null, depending on the workflow. The same text goes to each one that
    // exists.
    for (ProductInfo* info : {productInfo(), installedProductInfo()}) {
        if (info)
            info->readConflictingProcessXml(*xml);
    }
}

void ApplicationManager::waitForConflictingProcesses()
{
    // Without an installed build there is nothing whose processes could be in the way, so the run
    // goes on at once. The list consulted is that of the installed build, not of the new one.
    if (installedProductInfo_)
        waitUntilNoProcessConflicts(installedProductInfo_->conflictingProcesses, {.terminationAllowed = true}, state_,
                                    progress_, kLog);
}
