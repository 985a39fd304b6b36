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
    sessions_.emplace(id, std::move(session));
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
    sessions_.erase(sessions_.find(id));
}

FelkoSession& FelkoSessionManager::find(std::wstring_view id, LogLevel notFoundLevel) const
{
    const auto found = sessions_.find(id);
    if (found == sessions_.end()) {
        kExportLog.log(notFoundLevel, L"session '%s' not found", id);
        throw JV::CException(Status::UnknownSession);
    }
    return *found->second;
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
