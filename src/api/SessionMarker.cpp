#include "api/SessionMarker.h"

#include "core/text/StringUtils.h"
#include "platform/fs/FileUtils.h"
#include "platform/product/SessionFiles.h"
#include "platform/system/OSUtils.h"

#include <new>

namespace SessionMarker {
namespace {

std::optional<std::wstring> markerFolder()
{
    const auto commonFiles = OSUtils::GetFolderPathById(FolderId::CommonFilesX86);
    return commonFiles ? std::optional(*commonFiles + L"\\Zerva\\Installers\\FelkoSession") : std::nullopt;
}

} // namespace

void write(const std::wstring& sessionId, ClientMode clientMode)
{
    const auto folder = markerFolder();
    if (!folder)
        return;
    remove();
    FileUtils::CreateDirectoryAtPath(*folder);

    // The checksum goes first, so that a reader never finds data that it cannot check.
    const SessionFilePaths files(*folder);
    const std::wstring data = StringUtils::FormatString(L"SessionGuid:%s ClientMode:%u", sessionId, clientMode);
    if (!FileUtils::CreateFileWithContentAtPath(files.metadataPath, computeSessionChecksum(files, data)))
        return;
    FileUtils::CreateFileWithContentAtPath(files.dataPath, data);
    FileUtils::CreateFileWithContentAtPath(files.cookiePath, files.cookie);
}

void remove() noexcept
try {
    const auto folder = markerFolder();
    if (!folder)
        return;
    const SessionFilePaths files(*folder);
    for (const std::wstring& path : {files.dataPath, files.metadataPath, files.cookiePath})
        FileUtils::DeleteFileAtPath(path, true);
} catch (const std::bad_alloc&) {
    // The next session replaces the files.
}

} // namespace SessionMarker
