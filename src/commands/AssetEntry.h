#pragma once

#include "core/Enums.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

enum class AssetFlags : std::uint32_t {
    None = 0,
    CheckVersion = 0x1,
    RecursiveDelete = 0x2,
    Permanent = 0x4,
    Font = 0x8,
    UserPreference = 0x10,
    Folder = 0x20,
    Color = 0x40,
    Jsx = 0x80,
    UnicodeMap = 0x100,
    Icu = 0x200,
    FontDatabase = 0x400,
    CMap = 0x800,
    BlindCopy = 0x1000,
    Ignored = 0x4000,
    PerUser = 0x8000, ///< The target names a per-user or shared-data folder.
};
FELKO_FLAG_OPERATORS(AssetFlags)

/// A file or folder of a package: one that its manifest places or deletes, or one that it owns on the machine.
struct AssetEntry {
    AssetFlags flags = AssetFlags::None;
    std::wstring source;
    std::wstring target;

    /// True when any of the bits is set.
    bool has(AssetFlags flag) const noexcept { return hasFlag(flags, flag); }
};

/// By code unit, so that a folder comes before all that is in it. A bare target serves for a look-up.
struct ByTarget {
    using is_transparent = void;
    bool operator()(const AssetEntry& a, const AssetEntry& b) const noexcept { return a.target < b.target; }
    bool operator()(const AssetEntry& a, std::wstring_view b) const noexcept { return a.target < b; }
    bool operator()(std::wstring_view a, const AssetEntry& b) const noexcept { return a < b.target; }
};

using AssetSet = std::set<AssetEntry, ByTarget>;

/// What a package owns. Extraction adds each archive entry under its name in the archive; generating the install's
/// commands turns those names into tokenized install paths; the uninstall manifest then gets one delete for each.
using InstalledPaths = AssetSet;

/// An entry that is there already keeps its flags.
inline void addInstalledPath(InstalledPaths& paths, std::wstring path, bool isFolder)
{
    paths.insert({.flags = isFolder ? AssetFlags::Folder : AssetFlags::None, .target = std::move(path)});
}

/// What an install, and nothing else, hands to the generation of its commands.
struct AssetPathIndex {
    InstalledPaths& installedPaths;

    /// Receives the target of each asset, with its tokens unexpanded.
    std::set<std::wstring> tokenizedTargets;
};
