#pragma once

#include <set>
#include <string>
#include <vector>

namespace FelkoHelperUtils {

/// What to back up before an update: under each outermost root, the deepest path that holds all the targets there.
/// That is a file when there is only one. Special folders, and paths that do not exist, are left out.
std::vector<std::wstring> getBackupFolderList(const std::set<std::wstring>& roots,
                                              const std::vector<std::wstring>& targets);

} // namespace FelkoHelperUtils
