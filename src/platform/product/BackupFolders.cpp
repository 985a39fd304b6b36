#include "platform/product/BackupFolders.h"

#include "core/log/LogChannel.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"

#include <algorithm>

namespace {

constexpr LogChannel kLog{L"Felko", L"FelkoHelperUtils"};

using Components = std::vector<std::wstring>;

Components componentsOf(const std::wstring& path)
{
    return splitString(path, L"\\");
}

bool leads(const Components& folder, const Components& path)
{
    return std::ranges::mismatch(folder, path).in1 == folder.end();
}

/// In a set, a folder always comes before those within it.
std::vector<Components> outermost(const std::set<std::wstring>& roots)
{
    std::vector<Components> kept;
    for (const std::wstring& text : roots) {
        Components root = componentsOf(text);
        if (std::ranges::none_of(kept, [&](const Components& folder) { return leads(folder, root); }))
            kept.push_back(std::move(root));
    }
    return kept;
}

std::wstring deepestCommonPath(const Components& root, const std::vector<Components>& targets)
{
    Components common;
    for (const Components& target : targets) {
        if (!leads(root, target))
            continue;
        if (common.empty())
            common = target;
        else
            common.erase(std::ranges::mismatch(common, target).in1, common.end());
    }
    return joinStrings(common, L"\\");
}

} // namespace

std::vector<std::wstring> FelkoHelperUtils::getBackupFolderList(const std::set<std::wstring>& roots,
                                                                const std::vector<std::wstring>& targets)
{
    std::vector<Components> splitTargets(targets.size());
    std::ranges::transform(targets, splitTargets.begin(), componentsOf);

    std::vector<std::wstring> folders;
    for (const Components& root : outermost(roots)) {
        std::wstring folder = deepestCommonPath(root, splitTargets);
        if (folder.empty())
            continue;
        if (FileUtils::IsZervaSpecialPath(folder))
            kLog.info(L"Skipping special folder path %s from backup folder list", folder);
        else
            folders.push_back(std::move(folder));
    }
    return folders;
}
