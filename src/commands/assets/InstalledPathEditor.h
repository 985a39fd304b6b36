#pragma once

#include "commands/AssetEntry.h"
#include "core/JVProperty.h"
#include "core/text/Strings.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

/// Keeps a package's installed paths in step with what its commands are going to do. Paths are matched as Windows
/// matches them, and each change costs only as much as the entries that it touches.
///
/// The assets' changes all come before the first rename. Nobody else may change the set meanwhile.
class InstalledPathEditor {
public:
    InstalledPathEditor(AssetPathIndex& index, const JVProperty& properties);

    /// The archive's entries at and below `archivePath` will be installed at `tokenizedTarget`. Those of a permanent
    /// asset leave the set.
    void placeAsset(const std::wstring& archivePath, const std::wstring& tokenizedTarget, AssetFlags assetFlags);

    /// The file is somebody else's.
    void disown(const std::wstring& tokenizedPath);

    /// Follows a file, or a folder with all that is in it, to a new full path. False when the package owns none of it.
    bool rename(const std::wstring& from, const std::wstring& to);

    /// A file of the package that came from no archive entry.
    void adopt(const std::wstring& path);

private:
    /// From a path, in the spelling that is searched for, to the key of its entry.
    using Lookup = std::multimap<std::wstring, std::wstring, LessNoCase>;

    std::vector<AssetEntry> takeSubtree(Lookup& lookup, const std::wstring& path);
    Lookup& machinePaths();
    void add(AssetEntry entry);

    AssetPathIndex& index_;
    const JVProperty& properties_;
    Lookup archivePaths_;
    std::optional<Lookup> machinePaths_; ///< Built for the first rename: most packages have none.
};
