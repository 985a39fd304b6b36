#pragma once

#include "core/text/Strings.h"

#include <optional>
#include <set>
#include <string>

/// Where a source that a manifest names lies with respect to the extracted package.
enum class SourcePlace {
    Outside,
    InPackage,
    ThroughLink, ///< Within the package's folder by its spelling, but a link on the way leads elsewhere.
};

/// Judges sources on the standard forms of their paths and on what the file system has below the package's folder, so
/// that no spelling and no link makes another product's file look like the package's own. The package's folder may
/// itself lie behind a link. Remembers the folders it has found free of links, so it is for one manifest at a time.
class PackageSources {
public:
    explicit PackageSources(const std::wstring& packageFolder);

    SourcePlace placeOf(const std::wstring& source);

private:
    std::optional<std::wstring> package_;
    std::set<std::wstring, LessNoCase> linkFreeFolders_;
};
