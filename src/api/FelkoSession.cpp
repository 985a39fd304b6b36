#include "api/FelkoSession.h"

#include "api/ExportFrame.h"
#include "api/SessionMarker.h"
#include "core/Exceptions.h"
#include "core/Settings.h"
#include "core/log/LogChannel.h"
#include "core/sync/Clock.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"FelkoSession"};

constexpr int kEngineLockRetries = 5;
constexpr auto kEngineLockBackOff = 2s;

/// The session in the way may be this process's own, which needs apiLock to be cancelled and terminated.
void backOff(int retry)
{
    const ApiLockRelease letOthersPass;
    Clock::current().pause(retry * kEngineLockBackOff);
}

} // namespace

FelkoSession::FelkoSession(ClientMode clientMode)
    : engineLock_(concat(L"Global\\", Settings::kEngineLockDigits)), clientMode_(clientMode),
      id_(StringUtils::CreateGUIDString())
{
    acquireEngineLock();
    workflow_ = std::make_shared<WorkFlowManager>(id_, clientMode_);
    SessionMarker::write(id_, clientMode_);
}

FelkoSession::~FelkoSession()
{
    // The engine lock goes last: the next session, in any process, must find neither our threads nor our files.
    // A call that waited for the run may still share the manager, so letting go of it would not be enough.
    workflow_->discardRun();
    SessionMarker::remove();
}

void FelkoSession::acquireEngineLock()
{
    if (engineLock_.tryLock())
        return;
    for (int retry = 1; retry <= kEngineLockRetries; ++retry) {
        backOff(retry);
        if (engineLock_.tryLock()) {
            kLog.info(L"Retry %d succeeded to acquire engine lock.", retry);
            return;
        }
        kLog.info(L"Retry %d failed to acquire engine lock.", retry);
    }
    kLog.fatal(L"Unable to take engine lock as another installation is running.");
    throw JV::CException(Status::EngineBusy);
}
