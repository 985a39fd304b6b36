#include "platform/fs/HeldFolders.h"

#include "core/FileIO.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"

namespace {

/// Others may still add to the folder and read it, but not rename or delete it.
constexpr DWORD kHeldSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

bool isFolderItself(const UniqueFile& folder, const std::wstring& path)
{
    FILE_ATTRIBUTE_TAG_INFO tag{};
    constexpr DWORD kKind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // Some systems open what a link leads to even when told not to; they still show the link by its name.
    return folder && GetFileInformationByHandleEx(folder.get(), FileAttributeTagInfo, &tag, sizeof tag) &&
           (tag.FileAttributes & kKind) == FILE_ATTRIBUTE_DIRECTORY &&
           FileUtils::GetReparsePointState(path, false) == ReparsePointState::None;
}

} // namespace

HeldFolders HeldFolders::make(const std::wstring& base, std::wstring_view relative)
{
    // Without a base, no folder is made relative to the current one.
    HeldFolders folders(base.empty() ? L"" : FileUtils::JoinPath(base, relative));
    if (base.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        folders.refuse(Refusal::NotMade, L"");
        return folders;
    }
    std::wstring folder = base;
    for (const std::wstring& name : splitString(relative, L"\\")) {
        folder = FileUtils::JoinPath(folder, name);
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            folders.refuse(Refusal::NotMade, folder);
            break;
        }
        if (!folders.hold(folder))
            break;
    }
    return folders;
}

HeldFolders HeldFolders::open(const std::wstring& path)
{
    HeldFolders folders(path);
    folders.hold(path);
    return folders;
}

bool HeldFolders::hold(const std::wstring& folder)
{
    UniqueFile handle = openFile(folder, FILE_READ_ATTRIBUTES, kHeldSharing, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (!isFolderItself(handle, folder)) {
        refuse(Refusal::NotAFolderOfItsOwn, folder);
        return false;
    }
    held_.push_back(std::move(handle));
    return true;
}

void HeldFolders::refuse(Refusal refusal, const std::wstring& folder)
{
    refusal_ = refusal;
    refused_ = folder;
}
