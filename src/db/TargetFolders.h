#pragma once

#include "platform/tokens/PathTokens.h"

#include <optional>
#include <string>
#include <string_view>

/// The first item of a package's comma-separated folder list that does not exist, with its tokens expanded.
std::optional<std::wstring> findMissingTargetFolder(std::wstring_view folderList, std::wstring_view installDir,
                                                    FolderView view);
