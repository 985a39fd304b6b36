#include "platform/fs/FileIdentity.h"

#include "core/FileIO.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"

#include <cstring>

namespace {

struct FileIdentity {
    std::uint64_t volume = 0;
    std::array<std::uint64_t, 2> file{};

    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const std::wstring& path)
{
    constexpr DWORD kNoAccess = 0;
    const UniqueFile file = openFile(path, kNoAccess, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (!file)
        return std::nullopt;

    FileIdentity identity;
    if (FILE_ID_INFO wide; GetFileInformationByHandleEx(file.get(), FileIdInfo, &wide, sizeof wide)) {
        identity.volume = wide.VolumeSerialNumber;
        std::memcpy(identity.file.data(), &wide.FileId, sizeof identity.file);
    } else if (BY_HANDLE_FILE_INFORMATION narrow; GetFileInformationByHandle(file.get(), &narrow)) {
        identity = {narrow.dwVolumeSerialNumber, {narrow.nFileIndexLow, narrow.nFileIndexHigh}};
    }
    // Some network file systems give every file the number 0.
    return identity.file == FileIdentity().file ? std::nullopt : std::optional(identity);
}

} // namespace

bool isSameFile(const std::wstring& a, const std::wstring& b)
{
    const auto first = identityOf(a);
    const auto second = identityOf(b);
    if (first && second)
        return first == second;
    return FileUtils::PathExists(a) && equalsNoCase(FileUtils::CanonicalPath(a), FileUtils::CanonicalPath(b));
}

bool FolderTrail::isLoop() const
{
    for (const FolderTrail* level = above_; followedLink_ && level; level = level->above_) {
        if (isSameFile(folder_, level->folder_))
            return true;
    }
    return false;
}
