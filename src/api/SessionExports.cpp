#include "api/ExportFrame.h"
#include "api/FelkoSessionManager.h"

#include <felko/felko.h>

static_assert(FELKO_CLIENT_DEPLOYMENT == toUnderlying(ClientMode::Deployment) &&
              FELKO_CLIENT_STANDALONE == toUnderlying(ClientMode::Standalone));

uint32_t felkoCreateSession(wchar_t** sessionId, FelkoLoggerFn logFunction, uint32_t clientMode)
{
    setLogFunction(logFunction);
    kExportLog.info(L"Inside felkoCreateSession");
    if (!sessionId)
        return kBadArgument;

    *sessionId = nullptr;
    constexpr ExportLines kLines{.failed = L"Error occurred in creating session with error code '%d'",
                                 .failedUnexpectedly = L"Unknown Error occurred in creating session"};
    return runExport(
        kLines, [&] { *sessionId = FelkoSessionManager::getInstance().createFelkoSession(ClientMode{clientMode}); },
        [&](Status) { kExportLog.info(L"Exiting felkoCreateSession, new session ID is '%s'", *sessionId); });
}

uint32_t felkoTerminateSession(const wchar_t* sessionId)
{
    kExportLog.info(L"Inside felkoTerminateSession");
    if (!sessionId)
        return kBadArgument;

    constexpr ExportLines kLines{.failureLevel = LogLevel::Error,
                                 .failed = L"Error occurred in terminating session with error code '%d'",
                                 .failedUnexpectedly = L"Unknown Error occurred in terminating session",
                                 .exit =
                                     StatusLine(L"Exiting felkoTerminateSession, successfully closed session '%d'")};
    return runExport(kLines, [&] { FelkoSessionManager::getInstance().terminateSession(sessionId); });
}
