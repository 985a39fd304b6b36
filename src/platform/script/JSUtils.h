#pragma once

#include "core/sync/Clock.h"

#include <chrono>
#include <string>
#include <vector>

namespace JSUtils {

/// Far more than any real script takes.
inline constexpr std::chrono::milliseconds kScriptTimeLimit = 60s;

/// What ends a script that does not end by itself.
struct ScriptStop {
    std::chrono::milliseconds limit = kScriptTimeLimit;
    const Event* cancel = nullptr;
};

/// Runs a function of a product's JavaScript, with the texts as its arguments, on a thread of its own. A script that is
/// stopped is interrupted where its engine allows it; not every engine does, so its thread may be left behind, to run
/// on alone.
///
/// True with the text that the function returned. False with the name of the step that failed, followed by "|" and the
/// system's message when there is one. A function that throws, or is not there, gives "JSScriptNotStringError"; a
/// script that was stopped gives "JSExecuteScriptError".
bool ExecuteScriptFunction(const std::wstring& script, const std::wstring& functionName,
                           const std::vector<std::wstring>& arguments, std::wstring& result,
                           const ScriptStop& stop = {});

} // namespace JSUtils
