#include "commands/files/ProtectedPaths.h"

#include "platform/fs/Paths.h"
#include "platform/fs/StandardPath.h"
#include "platform/system/OSUtils.h"
#include "platform/tokens/FolderProperties.h"

namespace {

/// In each program files folder, the folder that holds every product of the family.
constexpr std::wstring_view kFamilyFolder = L"Zerva";

/// In the family's 32-bit common folder, the one that holds the databases of both installers.
constexpr std::wstring_view kDatabaseFolder = L"caps";

bool isFolderOrLink(DWORD attributes) noexcept
{
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

} // namespace

ProtectedPaths::Folders::Folders()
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
    if (const auto family = OSUtils::GetFolderPathById(FolderId::MakerCommonX86))
        addWithAncestors(FileUtils::JoinPath(*family, kDatabaseFolder));
}

void ProtectedPaths::Folders::addWithAncestors(const std::wstring& folder)
{
    // The top is its own parent, so the walk always ends at a folder that is known.
    std::wstring level = FileUtils::CanonicalPath(folder);
    while (tokenFolders.insert(level).second)
        level = getParentPath(level);
}

const ProtectedPaths::Folders& ProtectedPaths::folders() const
{
    if (!folders_)
        folders_.emplace();
    return *folders_;
}

bool ProtectedPaths::isProtectedPath(const std::wstring& path, DWORD attributes) const
{
    // What cannot be brought to the form of the table cannot be compared with it.
    const auto standard = FileUtils::StandardPath(path);
    if (!standard || isProtectedSpelling(*standard, attributes))
        return true;

    // A link along the way may lead into a protected folder. A file cannot be one, and what is missing goes nowhere.
    if (!isFolderOrLink(attributes))
        return false;
    const auto final = FileUtils::FinalStandardPath(*standard);
    return !final || isProtectedSpelling(*final, attributes);
}

bool ProtectedPaths::isProtectedSpelling(const std::wstring& standard, DWORD attributes) const
{
    const std::wstring bare = FileUtils::NormalizePath(standard);
    if (folders().tokenFolders.contains(bare) || FileUtils::IsVolumeRoot(bare))
        return true;

    // A package may own a file with the system attribute.
    return isFolderOrLink(attributes) && folders().specialPaths.contains(standard, attributes);
}

bool ProtectedPaths::isProtectedPath(const std::wstring& path) const
{
    return isProtectedPath(path, GetFileAttributesW(path.c_str()));
}
