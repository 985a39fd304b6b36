#pragma once

#include "core/Win32.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"

#include <optional>
#include <set>
#include <string>

/// What no manifest may delete, move away or replace: the folder of any path token and every folder above it, the
/// family's folders among the programs, the databases' folder, the root of a drive or a share, and the folders that are
/// special to the platform. All are looked up once, at the first question. This is the one judge of that question:
/// every command that deletes, moves or overwrites a folder asks it. For one thread at a time.
class ProtectedPaths {
public:
    /// For any spelling of the path, and through any link along it: a folder or link is judged by its final path too.
    /// A path that has no standard form is protected. `attributes` is what GetFileAttributesW answers for it.
    bool isProtectedPath(const std::wstring& path, DWORD attributes) const;

    /// With the attributes that the path has now.
    bool isProtectedPath(const std::wstring& path) const;

private:
    struct Folders {
        Folders();
        void addWithAncestors(const std::wstring& folder);

        std::set<std::wstring, LessNoCase> tokenFolders;
        FileUtils::SpecialPaths specialPaths;
    };

    bool isProtectedSpelling(const std::wstring& standard, DWORD attributes) const;
    const Folders& folders() const;

    mutable std::optional<Folders> folders_;
};
