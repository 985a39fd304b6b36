#pragma once

#include <map>
#include <optional>
#include <string>

/// From a file that is held to the file name of the program that holds it. An open file is named by its full path;
/// a loaded module in lower case, by its file name or by its path below the folder that was asked about.
using FileHolders = std::multimap<std::wstring, std::wstring>;

namespace ProcessUtils {

/// Who has opened or loaded a file whose path begins with this one. Empty when the system does not list its handles.
/// Slow: it looks at every handle of the machine.
std::optional<FileHolders> GetProcessesUsingPath(const std::wstring& path);

} // namespace ProcessUtils
