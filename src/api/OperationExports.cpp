#include "api/ExportFrame.h"
#include "api/FelkoSessionManager.h"
#include "catalogue/request/FelkoProductRequest.h"

#include <felko/felko.h>

static_assert(FELKO_CONTROL_CANCEL == toUnderlying(ControlRequest::Cancel) &&
              FELKO_CONTROL_RESUME == toUnderlying(ControlRequest::Resume));

namespace {

using RequestLine = LogFormat<std::wstring>;

struct Operation {
    WorkflowType type;
    std::optional<RequestLine> entry;
    ExportLines lines;
};

constexpr Operation kInstall{
    WorkflowType::Install,
    RequestLine(L"Inside felkoInstallProduct with request %s "),
    {.failed = L"Error occurred in starting install with error code '%d'",
     .failedUnexpectedly = L"Error occurred in starting install",
     .exit = StatusLine(L"Exiting felkoInstallProduct with status '%d'")},
};

constexpr Operation kUpdate{
    WorkflowType::Update,
    RequestLine(L"Inside felkoInstallUpdate with request %s "),
    {.failed = L"Error occurred in starting update with error code '%d'",
     .failedUnexpectedly = L"Error occurred in starting update",
     .exit = StatusLine(L"Exiting felkoInstallUpdate with status '%d'")},
};

constexpr Operation kUninstall{
    WorkflowType::Uninstall,
    RequestLine(L"Inside felkoUnInstallProduct with request %s "),
    {.failed = L"Error occurred in starting uninstallation with error code '%d'",
     .failedUnexpectedly = L"Error occurred in starting uninstallation",
     .exit = StatusLine(L"Exiting felkoUnInstallProduct with status '%d'")},
};

constexpr Operation kRepair{
    WorkflowType::Repair,
    RequestLine(L"Inside felkoRepairProduct with request %s"),
    {.failed = L"Error occurred in starting repair with error code '%d'",
     .failedUnexpectedly = L"Error occurred in starting repair",
     .exit = StatusLine(L"Exiting felkoRepairProduct with status '%d'")},
};

constexpr Operation kDownload{
    WorkflowType::Download,
    RequestLine(L"Inside felkoDownloadProduct with request %s "),
    {.failed = L"Error occurred in starting download with error code '%d'",
     .failedUnexpectedly = L"Error occurred in starting download",
     .exit = StatusLine(L"Exiting felkoDownloadProduct with status '%d'")},
};

constexpr Operation kCheckForUpdate{
    WorkflowType::CheckForUpdate,
    std::nullopt,
    {.failed = L"Error occurred in felkoCheckForUpdate with error code '%d'",
     .failedUnexpectedly = L"Unknown Error occurred in felkoCheckForUpdate ",
     .exit = StatusLine(L"Exiting felkoCheckForUpdate with status '%d'")},
};

uint32_t start(const Operation& operation, const wchar_t* sessionId, const wchar_t* driverXml,
               ProgressCallback callback)
{
    if (!sessionId || !driverXml || !callback)
        return kBadArgument;
    if (operation.entry)
        kExportLog.info(*operation.entry, redactRequestForLog(driverXml));
    else
        kExportLog.info(L"Inside felkoCheckForUpdate ");

    return runExport(operation.lines, [&] {
        const FelkoSessionManager& sessions = FelkoSessionManager::getInstance();
        const ClientMode clientMode = sessions.find(sessionId).clientMode();
        auto request = FelkoProductRequest::parseDriverXml(driverXml);
        request.validateFor(operation.type, clientMode);
        sessions.findIdle(sessionId).workflow()->start(operation.type, request, callback);
    });
}

} // namespace

uint32_t felkoInstallProduct(const wchar_t* sessionId, const wchar_t* driverXml, FelkoProgressCallback callback)
{
    return start(kInstall, sessionId, driverXml, callback);
}

uint32_t felkoInstallUpdate(const wchar_t* sessionId, const wchar_t* driverXml, FelkoProgressCallback callback)
{
    return start(kUpdate, sessionId, driverXml, callback);
}

uint32_t felkoUnInstallProduct(const wchar_t* sessionId, const wchar_t* driverXml, FelkoProgressCallback callback)
{
    return start(kUninstall, sessionId, driverXml, callback);
}

uint32_t felkoRepairProduct(const wchar_t* sessionId, const wchar_t* driverXml, FelkoProgressCallback callback)
{
    return start(kRepair, sessionId, driverXml, callback);
}

uint32_t felkoDownloadProduct(const wchar_t* sessionId, const wchar_t* driverXml, FelkoProgressCallback callback)
{
    return start(kDownload, sessionId, driverXml, callback);
}

uint32_t felkoCheckForUpdate(const wchar_t* sessionId, const wchar_t* driverXml, FelkoProgressCallback callback)
{
    return start(kCheckForUpdate, sessionId, driverXml, callback);
}

uint32_t felkoGetAvailableUpdateInfo(const wchar_t* sessionId, const wchar_t* driverXml, wchar_t** updatesXml)
{
    if (!sessionId || !driverXml || !updatesXml)
        return kBadArgument;
    kExportLog.info(L"Inside felkoGetAvailableUpdateInfo ");

    constexpr ExportLines kLines{.failed = L"Error occurred in felkoGetAvailableUpdateInfo with error code '%d'",
                                 .failedUnexpectedly = L"Unknown Error occurred in felkoGetAvailableUpdateInfo ",
                                 .exit = StatusLine(L"Exiting felkoGetAvailableUpdateInfo with status '%d'")};
    return runExport(kLines, [&] {
        const FelkoSessionManager& sessions = FelkoSessionManager::getInstance();
        // The callback cannot wait for its own run, but with the final record it can have the answer at once.
        const bool inCallback = sessions.find(sessionId).workflow()->isProgressThread();
        const auto request = FelkoProductRequest::parseDriverXml(driverXml);
        const FelkoSession& session = inCallback ? sessions.find(sessionId) : sessions.findIdle(sessionId);
        *updatesXml = copyForClient(session.workflow()->getAvailableUpdates(request));
    });
}

uint32_t felkoControlProgress(const wchar_t* sessionId, int32_t request, const wchar_t* driverXml)
{
    if (!sessionId || !driverXml)
        return kBadArgument;
    kExportLog.info(L"Inside felkoControlProgress for request type '%d' with driverXML %s", request,
                    redactRequestForLog(driverXml));

    constexpr ExportLines kLines{.failed = L"Error occurred in accepting control request with error code '%d'",
                                 .failedUnexpectedly = L"Unknown Error occurred in accepting control request ",
                                 .exit = StatusLine(L"Exiting felkoControlProgress with status '%d'")};
    // Without apiLock: an export that holds it may be waiting for this very run, or for a thread that cannot end.
    return runExportBesideOthers(kLines, [&] {
        const auto workflow = FelkoSessionManager::getInstance().workflowOf(sessionId);
        workflow->controlProgress(static_cast<ControlRequest>(request), FelkoProductRequest::parseDriverXml(driverXml));
    });
}
