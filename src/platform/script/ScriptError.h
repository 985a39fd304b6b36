#pragma once

#include "core/Win32.h"

#include <exception>

/// The steps of running a script that can fail, in their order.
enum class ScriptStep {
    CreateHost,
    CreateArray,
    AllocateText,
    LockArray,
    UnlockArray,
    WriteDocument,
    CloseDocument,
    DestroyArray,
    GetScriptObject,
    FindFunction,
    Execute,
    Exception,
    NotString,
    NullString,
};

/// Never leaves the script host.
struct ScriptError : std::exception {
    explicit ScriptError(ScriptStep failedStep, HRESULT code = S_OK) noexcept : step(failedStep), result(code) {}

    ScriptStep step;
    HRESULT result;
};

inline void checkScriptStep(ScriptStep step, HRESULT result)
{
    if (FAILED(result))
        throw ScriptError(step, result);
}
