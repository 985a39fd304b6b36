#include "db/DatabaseFiles.h"

#include "core/FileIO.h"
#include "platform/fs/FileUtils.h"
#include "platform/system/OSUtils.h"

std::optional<std::wstring> commonMakerFolder()
{
    const auto commonFiles = OSUtils::GetFolderPathForCSIDL(CSIDL_PROGRAM_FILES_COMMONX86);
    if (!commonFiles || commonFiles->empty())
        return std::nullopt;
    return FileUtils::JoinPath(*commonFiles, L"Zerva");
}

std::optional<std::wstring> databaseFolder()
{
    const auto makerFolder = commonMakerFolder();
    if (!makerFolder)
        return std::nullopt;
    return FileUtils::JoinPath(*makerFolder, L"caps");
}

void flushFileWriteThrough(const std::wstring& path)
{
    constexpr DWORD kFlags = FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING | FILE_ATTRIBUTE_NORMAL;
    if (const UniqueFile file = openFile(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, kFlags))
        FlushFileBuffers(file.get());
}
