#include "db/TargetFolders.h"

#include "core/JVProperty.h"
#include "core/text/Strings.h"
#include "db/LumRecords.h"
#include "platform/fs/FileUtils.h"
#include "platform/system/Wow64.h"
#include "platform/tokens/FolderProperties.h"

std::optional<std::wstring> findMissingTargetFolder(std::wstring_view folderList, std::wstring_view installDir,
                                                    FolderView view)
{
    JVProperty tokens;
    tokens.makeCaseInsensitive();
    registerPathTokenProperties(tokens, view);

    const auto expand = [&tokens](std::wstring_view path) {
        return tokens.expandString(FileUtils::NormalizePath(path));
    };
    tokens.setProperty(kInstallDirMetaKey, expand(installDir));

    const Wow64FsRedirection redirection =
        view == FolderView::Bits64 ? FelkoHelperUtils::disableWow64FsRedirection() : Wow64FsRedirection();
    for (const std::wstring& item : splitString(folderList, L",")) {
        std::wstring folder = expand(item);
        if (!FileUtils::PathExists(folder))
            return folder;
    }
    return std::nullopt;
}
