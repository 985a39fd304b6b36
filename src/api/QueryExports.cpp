#include "api/ExportFrame.h"
#include "api/ProductLaunch.h"
#include "api/ProductLists.h"
#include "api/UpdatePolicy.h"
#include "catalogue/conflicts/ConflictingProcess.h"
#include "catalogue/status/InstallStatus.h"

#include <felko/felko.h>

uint32_t felkoGetProductInstallStatus(const void*, const wchar_t* driverXml, uint32_t* installed)
{
    if (!driverXml || !installed)
        return kBadArgument;
    kExportLog.info(L"Inside felkoGetProductInstallStatus with Query %s", redactRequestForLog(driverXml));

    *installed = 0;
    constexpr ExportLines kLines{.failed = L"Error occurred in getting product install status '%d'",
                                 .failedUnexpectedly = L"Error occurred in getting product install",
                                 .exit = StatusLine(L"Exiting felkoGetProductInstallStatus with status '%d'")};
    return runExport(kLines,
                     [&] { *installed = getProductInstallStatus(FelkoProductRequest::parseDriverXml(driverXml)); });
}

uint32_t felkoGetProductInstallDirIsMoved(const void*, const wchar_t* driverXml, bool* moved)
{
    if (!driverXml || !moved)
        return kBadArgument;
    kExportLog.info(L"Inside felkoGetProductInstallDirIsMoved with Query %s", redactRequestForLog(driverXml));

    constexpr ExportLines kLines{.failed = L"Error occurred in getting product app move '%d'",
                                 .failedUnexpectedly = L"Error occurred in getting product app move",
                                 .exit = StatusLine(L"Exiting felkoGetProductInstallDirIsMoved with status '%d'")};
    return runExport(kLines, [&] { *moved = false; });
}

uint32_t felkoGetProductInstalledVersions(const void*, const wchar_t* driverXml, wchar_t* buffer, int32_t* size)
{
    if (!driverXml || !size)
        return kBadArgument;
    kExportLog.info(L"Inside felkoGetProductInstalledVersions with Query %s", redactRequestForLog(driverXml));

    constexpr ExportLines kLines{.failed = L"Error occurred in getting product installed versions '%d'",
                                 .failedUnexpectedly = L"Error occurred in getting product installed versions",
                                 .exit = StatusLine(L"Exiting felkoGetProductInstalledVersions with status '%d'")};
    return runExport(
        kLines, [&] { getProductInstalledVersions(FelkoProductRequest::parseDriverXml(driverXml), buffer, *size); });
}

uint32_t felkoLaunchProduct(const void*, const wchar_t* driverXml)
{
    if (!driverXml)
        return kBadArgument;
    kExportLog.info(L"Inside felkoLaunchProduct with Query %s", redactRequestForLog(driverXml));

    constexpr ExportLines kLines{.failed = L"Error occurred in launching product status '%d'",
                                 .failedUnexpectedly = L"Error occurred in launching product",
                                 .exit = StatusLine(L"Exiting felkoLaunchproduct with status '%d'")};
    return runExport(kLines, [&] { launchProduct(FelkoProductRequest::parseDriverXml(driverXml)); });
}

uint32_t felkoGetProductLaunchPath(const wchar_t* driverXml, wchar_t* buffer, uint32_t* size)
{
    kExportLog.info(L"Inside felkoGetProductLaunchPath");
    if (!driverXml || !buffer || !size)
        return kBadArgument;

    constexpr ExportLines kLines{.failureLevel = LogLevel::Error,
                                 .failed = L"Error occurred in felkoGetProductLaunchPath with error code '%d'",
                                 .failedUnexpectedly = L"Unknown Error occurred in felkoGetProductLaunchPath",
                                 .exit = StatusLine(L"Exiting felkoGetProductLaunchPath with status %d")};
    return runExport(kLines, [&] {
        copyToClientBuffer(getProductLaunchPath(FelkoProductRequest::parseDriverXml(driverXml)), buffer, *size);
    });
}

uint32_t felkoGetProductReferenceInfo(const wchar_t* driverXml, wchar_t* buffer, uint32_t* size, uint32_t* count)
{
    kExportLog.info(L"Inside felkoGetProductReferenceInfo");
    if (!driverXml || !buffer || !size || !count)
        return kBadArgument;

    *count = 0;
    constexpr ExportLines kLines{.failureLevel = LogLevel::Error,
                                 .failed = L"Error occurred in getProductReferenceInfo with error code '%d'",
                                 .failedUnexpectedly = L"Unknown Error occurred in getProductReferenceInfo"};
    return runExport(kLines, [&] {
        const ProductReferences references = getProductReferenceInfo(driverXml);
        *count = references.count;
        copyToClientBuffer(references.xml, buffer, *size);
    });
}

uint32_t felkoGetInstalledProductsList(bool topLevelOnly, wchar_t* buffer, uint32_t* size)
{
    kExportLog.info(L"Inside felkoGetInstalledProductsList");
    if (!buffer || !size)
        return kBadArgument;

    constexpr ExportLines kLines{.failureLevel = LogLevel::Error,
                                 .failed = L"Error occurred in felkoGetInstalledProductsList with error code '%d'",
                                 .failedUnexpectedly = L"Unknown Error occurred in felkoGetInstalledProductsList",
                                 .exit = StatusLine(L"Exiting felkoGetInstalledProductsList with status %d")};
    return runExport(kLines, [&] {
        const ProductListScope scope = topLevelOnly ? ProductListScope::TopLevel : ProductListScope::All;
        copyToClientBuffer(getInstalledProductsList(scope), buffer, *size);
    });
}

uint32_t felkoAreUpdatesEnabled(bool* enabled)
{
    kExportLog.info(L"Inside felkoAreUpdatesEnabled");
    if (!enabled)
        return kBadArgument;

    *enabled = true;
    constexpr ExportLines kLines{.failureLevel = LogLevel::Error,
                                 .failed = L"Error occurred in felkoAreUpdatesEnabled with error code '%d'",
                                 .failedUnexpectedly = L"Unknown Error occurred in felkoAreUpdatesEnabled"};
    return runExport(kLines, [&] { *enabled = areUpdatesEnabled(); });
}

uint32_t felkoCheckAndReportConflictingProcess(const wchar_t* conflictXml, wchar_t** reportXml, bool terminate)
{
    kExportLog.info(L"Inside felkoCheckAndReportConflictingProcess");
    if (!conflictXml || !reportXml)
        return kBadArgument;

    *reportXml = nullptr;
    constexpr ExportLines kLines{.failureLevel = LogLevel::Error,
                                 .failed = L"Error occurred in checking conflicting process '%d'",
                                 .failedUnexpectedly = L"Unknown Error occurred in checking conflicting process",
                                 .exit = StatusLine(L"Exiting felkoCheckAndReportConflictingProcess with status %d")};
    return runExport(kLines, [&] {
        using namespace ConflictingProcess;
        const CheckOptions options{.terminationAllowed = terminate, .reportTerminated = true};
        *reportXml = copyForClient(checkConflictingProcesses(parseConflictingProcessXml(conflictXml), options).report);
    });
}
