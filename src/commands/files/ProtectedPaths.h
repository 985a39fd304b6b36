#pragma once

#include "core/Win32.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"

#include <set>
#include <string>

/// What no manifest may delete: the folder of any path token and every folder above it, the family's folders among
/// the programs, the root of a drive or a share, and the folders that are special to the platform. All are looked up
/// once, when the object is made.
class ProtectedPaths {
public:
    ProtectedPaths();

    /// For any spelling of the path. `attributes` is what GetFileAttributesW answers for it.
    bool isProtectedPath(const std::wstring& path, DWORD attributes) const;

private:
    void addWithAncestors(const std::wstring& folder);

    std::set<std::wstring, LessNoCase> tokenFolders_;
    FileUtils::SpecialPaths specialPaths_;
};
