#pragma once

#include "core/ClientMode.h"
#include "core/sync/SystemLevelMutex.h"
#include "workflow/WorkFlowManager.h"

#include <memory>
#include <string>

/// The one session that the machine allows: it holds the engine lock, shows the marker files, and runs operations.
/// It is used only under apiLock.
class FelkoSession {
public:
    /// Throws Status::EngineBusy when another session outlasts the retries, between which it gives apiLock up.
    explicit FelkoSession(ClientMode clientMode);

    /// Call it only while no run is active.
    ~FelkoSession();

    const std::wstring& id() const noexcept { return id_; }
    ClientMode clientMode() const noexcept { return clientMode_; }

    /// Shared, so that a call can wait for a run outside apiLock, where the session may be terminated beside it.
    const std::shared_ptr<WorkFlowManager>& workflow() const noexcept { return workflow_; }

private:
    void acquireEngineLock();

    YovaUtils::SystemLevelMutex engineLock_;
    const ClientMode clientMode_;
    const std::wstring id_;
    std::shared_ptr<WorkFlowManager> workflow_;
};
