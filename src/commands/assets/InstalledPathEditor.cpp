#include "commands/assets/InstalledPathEditor.h"

#include "platform/fs/FileUtils.h"

InstalledPathEditor::InstalledPathEditor(AssetPathIndex& index, const JVProperty& properties)
    : index_(index), properties_(properties)
{
    for (const AssetEntry& entry : index.installedPaths) {
        const bool isTokenized = entry.target.starts_with(L'[');
        if (!isTokenized)
            archivePaths_.emplace_hint(archivePaths_.end(), FileUtils::NormalizePath(entry.target), entry.target);
    }
}

void InstalledPathEditor::placeAsset(const std::wstring& archivePath, const std::wstring& tokenizedTarget,
                                     AssetFlags assetFlags)
{
    index_.tokenizedTargets.insert(tokenizedTarget);

    const std::vector<AssetEntry> entries = takeSubtree(archivePaths_, archivePath);
    if (hasFlag(assetFlags, AssetFlags::Permanent))
        return;

    const AssetFlags inherited = assetFlags & (AssetFlags::RecursiveDelete | AssetFlags::UserPreference);
    for (const AssetEntry& entry : entries)
        add({.flags = (entry.flags & AssetFlags::Folder) | inherited, .target = tokenizedTarget + entry.target});
}

void InstalledPathEditor::disown(const std::wstring& tokenizedPath)
{
    index_.installedPaths.erase(AssetEntry{.target = tokenizedPath});
}

bool InstalledPathEditor::rename(const std::wstring& from, const std::wstring& to)
{
    const std::vector<AssetEntry> entries = takeSubtree(machinePaths(), FileUtils::NormalizePath(from));
    for (const AssetEntry& entry : entries)
        add({.flags = entry.flags, .target = to + entry.target});
    return !entries.empty();
}

void InstalledPathEditor::adopt(const std::wstring& path)
{
    add({.target = path});
}

/// Removes the entries at and below the path. Each comes back with only what followed the path as its target: nothing,
/// or a backslash and more.
std::vector<AssetEntry> InstalledPathEditor::takeSubtree(Lookup& lookup, const std::wstring& path)
{
    std::vector<AssetEntry> taken;
    const auto take = [&](Lookup::iterator first, Lookup::iterator last) {
        for (; first != last; first = lookup.erase(first)) {
            if (const auto node = index_.installedPaths.extract(AssetEntry{.target = first->second}))
                taken.push_back({.flags = node.value().flags, .target = first->first.substr(path.size())});
        }
    };

    // "lib.txt" sorts between "lib" and "lib\a", so there are two ranges. ']' is the character after the backslash.
    take(lookup.lower_bound(path), lookup.upper_bound(path));
    take(lookup.lower_bound(path + L'\\'), lookup.lower_bound(path + L']'));
    return taken;
}

InstalledPathEditor::Lookup& InstalledPathEditor::machinePaths()
{
    if (!machinePaths_) {
        machinePaths_.emplace();
        for (const AssetEntry& entry : index_.installedPaths)
            machinePaths_->emplace(FileUtils::NormalizePath(properties_.expandString(entry.target)), entry.target);
    }
    return *machinePaths_;
}

void InstalledPathEditor::add(AssetEntry entry)
{
    const auto [added, isNew] = index_.installedPaths.insert(std::move(entry));
    if (isNew && machinePaths_)
        machinePaths_->emplace(FileUtils::NormalizePath(added->target), added->target);
}
