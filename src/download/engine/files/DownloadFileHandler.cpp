#include "download/engine/files/DownloadFileHandler.h"

#include "core/FileIO.h"
#include "download/engine/EngineLog.h"

bool DownloadFileHandler::init(const std::wstring& path)
{
    const NamedLockGuard guard(lock_);
    file_.reset();
    file_ = openFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    if (!file_)
        engineLog().error(L"Failed to init file at %s. The error code is %d\n", path, GetLastError());
    return isOpen();
}

void DownloadFileHandler::close()
{
    const NamedLockGuard guard(lock_);
    if (!file_)
        return;
    engineLog().trace(L"before closing");
    file_.reset();
    engineLog().trace(L"after closing");
}

bool DownloadFileHandler::isOpen() const
{
    const NamedLockGuard guard(lock_);
    return static_cast<bool>(file_);
}

bool DownloadFileHandler::writeAtOffset(std::uint64_t offset, std::string_view bytes)
{
    const NamedLockGuard guard(lock_);
    if (!moveTo(offset, L""))
        return false;
    if (writeAll(file_, bytes))
        return true;
    engineLog().error(L"failed to write data. Error code - %d", GetLastError());
    return false;
}

bool DownloadFileHandler::readAtOffset(std::uint64_t offset, std::span<char> buffer)
{
    const NamedLockGuard guard(lock_);
    if (!moveTo(offset, L" to read"))
        return false;
    if (readExactly(file_, buffer.data(), buffer.size()))
        return true;
    engineLog().error(L"failed to read data. Error code - %d", GetLastError());
    return false;
}

std::optional<std::string> DownloadFileHandler::readWholeFile()
{
    const NamedLockGuard guard(lock_);
    if (!moveTo(0, L" to read"))
        return std::nullopt;
    auto bytes = readAll(file_);
    if (!bytes)
        engineLog().error(L"failed to read data. Error code - %d", GetLastError());
    else if (bytes->empty())
        engineLog().error(L"start address to read the file is past the file size.");
    return bytes;
}

bool DownloadFileHandler::moveTo(std::uint64_t offset, const wchar_t* purpose)
{
    if (!file_) {
        engineLog().trace(L"file handler%s not initialized", purpose);
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (seekTo(file_, offset))
        return true;
    engineLog().error(L"file pointer set error - %d", GetLastError());
    return false;
}
