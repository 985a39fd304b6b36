#include "platform/script/ScriptInterrupt.h"

#include "core/log/LogChannel.h"

#include <comdef.h>

#include <optional>

namespace {

constexpr LogChannel kLog{L"YovaUtils", L"JSUtils"};

/// Neither debugging nor an exception that the script could catch: the script ends, and its call fails.
constexpr DWORD kEndTheScript = 0;

} // namespace

bool ScriptInterrupt::attach(IActiveScript& engine) noexcept
{
    {
        const NamedLockGuard guard(lock_);
        if (interrupted_)
            return false;
        engine_ = &engine;
    }
    kLog.debug(L"The script runs in the script engine, which a stop can interrupt.");
    return true;
}

void ScriptInterrupt::detach() noexcept
{
    const NamedLockGuard guard(lock_);
    engine_ = nullptr;
}

void ScriptInterrupt::interrupt() noexcept
{
    std::optional<HRESULT> answer;
    {
        const NamedLockGuard guard(lock_);
        interrupted_ = true;
        // The engine was made on the script's thread, which is the one that runs the script.
        const EXCEPINFO reason{.scode = E_ABORT};
        if (engine_)
            answer = engine_->InterruptScriptThread(SCRIPTTHREADID_BASE, &reason, kEndTheScript);
    }
    if (!answer)
        kLog.info(L"No script engine to interrupt: a script that still runs is left to run on alone.");
    else if (FAILED(*answer))
        kLog.warn(L"Could not interrupt the script, so it is left to run on alone. Error %s",
                  _com_error(*answer).ErrorMessage());
    else
        kLog.info(L"The script engine was asked to end the script.");
}
