#pragma once

#include <string>
#include <vector>

namespace JSUtils {

/// Runs a function of a product's JavaScript on the calling thread, with the texts as its arguments.
///
/// True with the text that the function returned. False with the name of the step that failed, followed by "|" and the
/// system's message when there is one. A function that throws, or is not there, gives "JSScriptNotStringError".
bool ExecuteScriptFunction(const std::wstring& script, const std::wstring& functionName,
                           const std::vector<std::wstring>& arguments, std::wstring& result);

} // namespace JSUtils
