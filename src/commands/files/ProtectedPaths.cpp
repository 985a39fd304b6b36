#include "commands/files/ProtectedPaths.h"

#include "platform/fs/Paths.h"
#include "platform/system/OSUtils.h"
#include "platform/tokens/FolderProperties.h"

namespace {

/// In each program files folder, the folder that holds every product of the family.
constexpr std::wstring_view kFamilyFolder = L"Zerva";

} // namespace

ProtectedPaths::ProtectedPaths()
{
    for (const FolderView view : {FolderView::Native, FolderView::Bits64}) {
        JVProperty folders;
        registerFolderProperties(folders, view);
        for (const auto& [name, folder] : folders.getPropertyMap()) {
            if (folder != JVProperty::kErrorValue)
                addWithAncestors(folder);
        }
    }
    for (const FolderId programs : {FolderId::ProgramFiles, FolderId::ProgramFilesX86}) {
        if (const auto folder = OSUtils::GetFolderPathById(programs))
            addWithAncestors(FileUtils::JoinPath(*folder, kFamilyFolder));
    }
}

void ProtectedPaths::addWithAncestors(const std::wstring& folder)
{
    // The top is its own parent, so the walk always ends at a folder that is known.
    std::wstring level = FileUtils::CanonicalPath(folder);
    while (tokenFolders_.insert(level).second)
        level = getParentPath(level);
}

bool ProtectedPaths::isProtectedPath(const std::wstring& path, DWORD attributes) const
{
    const std::wstring canonical = FileUtils::CanonicalPath(path);
    if (tokenFolders_.contains(canonical) || FileUtils::IsVolumeRoot(canonical))
        return true;

    // A package may own a file with the system attribute.
    const bool isFolderOrLink = attributes != INVALID_FILE_ATTRIBUTES &&
                                (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    return isFolderOrLink && specialPaths_.contains(canonical, attributes);
}
