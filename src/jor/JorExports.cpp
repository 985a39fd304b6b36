#include "catalogue/services/JorExports.h"

#include "core/Exceptions.h"
#include "jor/Catalogue.h"
#include "jor/Updates.h"

#include <memory>

struct JorSession {
    Catalogue catalogue;
    std::wstring updates;
};

namespace {

template <typename Operation>
JorResult guarded(Operation operation) noexcept
{
    try {
        return operation() ? JorResult::Success : JorResult::Failure;
    } catch (const JV::CException& failure) {
        kJorLog.error(L"Failed with status %d", failure.code());
    } catch (...) {
        kJorLog.error(L"Failed with an unknown exception");
    }
    return JorResult::Failure;
}

} // namespace

void jorSetLoggerFnPtr(LoggerFnPtr function) noexcept
{
    setLogFunction(function);
}

JorResult jorCreateSession(JorSession** session, std::uint32_t /*reserved*/) noexcept
{
    return guarded([&] {
        if (session)
            *session = std::make_unique<JorSession>().release();
        return session != nullptr;
    });
}

JorResult jorTerminateSession(JorSession* session) noexcept
{
    const std::unique_ptr<JorSession> owner(session);
    return owner ? JorResult::Success : JorResult::Failure;
}

JorResult jorDownloadProductDqx(JorSession* /*session*/) noexcept
{
    return JorResult::Failure;
}

JorResult jorParseProductDqx(JorSession* session, const wchar_t* catalogue, JorPlatforms platforms) noexcept
{
    return guarded([&] { return session && catalogue && session->catalogue.add(catalogue, platforms); });
}

JorResult jorGetLatestApplicableUpdates(JorSession* session, const void* /*reserved*/, const wchar_t** updates) noexcept
{
    return guarded([&] {
        if (!session || !updates)
            return false;
        session->updates = listUpdates(session->catalogue);
        *updates = session->updates.c_str();
        return true;
    });
}
