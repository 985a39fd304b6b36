#pragma once

#include "api/FelkoSession.h"
#include "core/log/LogLevel.h"
#include "core/sync/NamedLock.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

/// The open sessions of this process. Every caller holds apiLock, exactly once, but for workflowOf().
class FelkoSessionManager {
public:
    static FelkoSessionManager& getInstance();

    /// The new session's id, as a copy that the client frees.
    wchar_t* createFelkoSession(ClientMode clientMode);

    void terminateSession(std::wstring_view id);

    /// Throws Status::UnknownSession.
    FelkoSession& find(std::wstring_view id, LogLevel notFoundLevel = LogLevel::Fatal) const;

    /// As find, once the session has no active run. It gives apiLock up while it waits, so that the run can still be
    /// resumed or cancelled and its callback can call in; a session that was found before may be gone afterwards.
    /// Throws Status::BadRequest within the session's own callback, which the run is waiting for.
    FelkoSession& findIdle(std::wstring_view id, LogLevel notFoundLevel = LogLevel::Fatal) const;

    /// The manager of a session's runs, without apiLock: for a cancel or a resume, which must get through whatever
    /// another call waits for. It outlives the session's end for as long as it is held. Throws Status::UnknownSession.
    std::shared_ptr<WorkFlowManager> workflowOf(std::wstring_view id) const;

private:
    FelkoSession* lookUp(std::wstring_view id) const;

    /// Guards the list, never a session, and is held for nothing else.
    mutable NamedLock lock_{L"FelkoSessionManager"};
    std::map<std::wstring, std::unique_ptr<FelkoSession>, std::less<>> sessions_;
};
