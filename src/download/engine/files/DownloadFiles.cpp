#include "download/engine/files/DownloadFiles.h"

#include "core/FileIO.h"
#include "download/engine/EngineLog.h"
#include "platform/fs/FileUtils.h"

bool downloadFileExists(const std::wstring& path)
{
    if (FileUtils::PathExists(path))
        return true;
    engineLog().trace(L"File does not exist at %s", path);
    return false;
}

bool createDownloadFile(const std::wstring& path)
{
    if (createForWriting(path))
        return true;
    engineLog().error(L"Failed to create a file at %s. Error (%d)", path, GetLastError());
    return false;
}

bool resizeDownloadFile(const std::wstring& path, std::uint64_t size)
{
    const UniqueFile file = openFile(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    if (!file) {
        engineLog().error(L"Failed to open the file handle at %s. Error (%d)", path, GetLastError());
        return false;
    }
    engineLog().trace(L"file size to which we have to extend is %llu", size);
    if (!seekTo(file, size)) {
        engineLog().error(L"Failed to resize the file to size %llu. Error - %d", size, GetLastError());
        return false;
    }
    if (!SetEndOfFile(file.get())) {
        engineLog().error(L"Failed to set the end of the file to size %llu. Error - %d", size, GetLastError());
        return false;
    }
    return true;
}

bool deleteDownloadFile(const std::wstring& path)
{
    if (!downloadFileExists(path) || DeleteFileW(path.c_str()))
        return true;
    engineLog().trace(L"Failed to delete file at path:%ls error:%d", path, GetLastError());
    return false;
}
