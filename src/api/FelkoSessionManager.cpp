#include "api/FelkoSessionManager.h"

#include "api/ExportFrame.h"
#include "api/SessionMarker.h"

FelkoSessionManager& FelkoSessionManager::getInstance()
{
    // Never destroyed: a session that the client left open would wait for its threads under the loader's lock.
    static union Immortal {
        Immortal() : manager() {}
        ~Immortal() {}
        FelkoSessionManager manager;
    } instance;
    return instance.manager;
}

wchar_t* FelkoSessionManager::createFelkoSession(ClientMode clientMode)
{
    kExportLog.info(L"Entering into 'createFelkoSession'");
    auto session = std::make_unique<FelkoSession>(clientMode);
    const std::wstring& id = session->id();

    // A session whose id the client never gets would hold the engine lock for good.
    UniqueResource<wchar_t*, std::free> idForClient(copyForClient(id));
    {
        const NamedLockGuard guard(lock_);
        sessions_.emplace(id, std::move(session));
    }
    kExportLog.info(L"new session '%s' created ", id);
    return idForClient.release();
}

void FelkoSessionManager::terminateSession(std::wstring_view id)
{
    try {
        findIdle(id, LogLevel::Error);
    } catch (const JV::CException& failure) {
        // This is how a client clears away the files of a session that died with its process.
        if (failure.code() == Status::UnknownSession)
            SessionMarker::remove();
        throw;
    }
    // Ended outside the list's lock, since that waits for the session's threads.
    std::unique_ptr<FelkoSession> ended;
    {
        const NamedLockGuard guard(lock_);
        ended = std::move(sessions_.extract(sessions_.find(id)).mapped());
    }
}

FelkoSession* FelkoSessionManager::lookUp(std::wstring_view id) const
{
    const NamedLockGuard guard(lock_);
    const auto found = sessions_.find(id);
    return found == sessions_.end() ? nullptr : found->second.get();
}

FelkoSession& FelkoSessionManager::find(std::wstring_view id, LogLevel notFoundLevel) const
{
    FelkoSession* const session = lookUp(id);
    if (!session) {
        kExportLog.log(notFoundLevel, L"session '%s' not found", id);
        throw JV::CException(Status::UnknownSession);
    }
    return *session;
}

std::shared_ptr<WorkFlowManager> FelkoSessionManager::workflowOf(std::wstring_view id) const
{
    {
        const NamedLockGuard guard(lock_);
        if (const auto found = sessions_.find(id); found != sessions_.end())
            return found->second->workflow();
    }
    kExportLog.fatal(L"session '%s' not found", id);
    throw JV::CException(Status::UnknownSession);
}

FelkoSession& FelkoSessionManager::findIdle(std::wstring_view id, LogLevel notFoundLevel) const
{
    for (;;) {
        FelkoSession& session = find(id, notFoundLevel);
        const std::shared_ptr<WorkFlowManager> workflow = session.workflow();
        if (workflow->isProgressThread())
            throw JV::CException(Status::BadRequest);
        if (!workflow->isRunActive())
            return session;

        const ApiLockRelease letOthersPass;
        workflow->waitForRun();
    }
}
