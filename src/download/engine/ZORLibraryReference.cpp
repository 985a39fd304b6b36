#include "download/engine/ZORLibraryReference.h"

#include "core/sync/ProcessLocks.h"
#include "download/engine/EngineLog.h"

namespace {

constexpr const wchar_t* kEngineVersion = L"5.6.0.13";

/// Guarded by fileDownloaderLock.
constinit unsigned userCount = 0;

} // namespace

ZORLibraryReference::ZORLibraryReference()
{
    const NamedLockGuard guard(fileDownloaderLock);
    if (userCount++ > 0)
        return;
    engineLog().info(L"*******************start of Download****************");
    engineLog().info(L"ZOR Version is %s", kEngineVersion);
}

ZORLibraryReference::~ZORLibraryReference()
{
    const NamedLockGuard guard(fileDownloaderLock);
    if (--userCount > 0)
        return;
    engineLog().info(L"*******************End****************\n\n");
    shutdownDownloadEngineLogging();
}
