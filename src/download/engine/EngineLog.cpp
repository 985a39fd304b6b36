#include "download/engine/EngineLog.h"

#include "core/sync/ProcessLocks.h"
#include "platform/log/LogTargetDefault.h"
#include "platform/log/LogTargetRegistry.h"
#include "platform/log/Logger.h"

#include <atomic>
#include <memory>

namespace {

/// Guarded by fileDownloaderLock.
struct EngineLogging {
    /// Outlives every target, so a line that races with the shutdown is merely lost.
    yova::Logger logger{"ZOR"};

    /// Taken first, so that it is destroyed later.
    LogTargetRegistry& registry = getLogTargetRegistry();

    std::unique_ptr<yova::LogTargetDefault> target;
    std::atomic<bool> initialised = false;
};

EngineLogging& logging()
{
    static EngineLogging instance;
    return instance;
}

} // namespace

void initDownloadEngineLogging() noexcept
{
    if (logging().initialised)
        return;

    const LastErrorGuard keepLastError;
    const NamedLockGuard guard(fileDownloaderLock);
    if (logging().initialised)
        return;
    try {
        logging().target = std::make_unique<yova::LogTargetDefault>(L"ZOR");
        logging().target->setLogFolderInTemp(L"Quarrendel\\Krq\\ZervaDownload");
        logging().target->updateLogLevel();
        logging().registry.addLogTarget(*logging().target);
    } catch (...) {
        // A download does not depend on its log.
        logging().target.reset();
    }
    logging().initialised = true;
}

void shutdownDownloadEngineLogging() noexcept
{
    const NamedLockGuard guard(fileDownloaderLock);
    if (logging().target)
        logging().registry.removeLogTarget(*logging().target);
    logging().target.reset();
    logging().initialised = false;
}

LogChannel engineLog() noexcept
{
    initDownloadEngineLogging();
    return LogChannel{L"", L""}.through(&logging().logger);
}
