#include "platform/fs/PlainFiles.h"

#include "core/FileIO.h"
#include "platform/fs/FileUtils.h"

bool isPlainFileOfOneName(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION information{};
    constexpr DWORD kNotPlain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
    return GetFileInformationByHandle(file, &information) && (information.dwFileAttributes & kNotPlain) == 0 &&
           information.nNumberOfLinks == 1;
}

UniqueFile openPlainFile(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition)
{
    if (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    UniqueFile file = openFile(path, access | FILE_READ_ATTRIBUTES, sharing, disposition,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    const DWORD opened = GetLastError();
    // Some systems open what a link leads to even when told not to; they still show the link by its name.
    if (file && (!isPlainFileOfOneName(file.get()) ||
                 FileUtils::GetReparsePointState(path, false) != ReparsePointState::None)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return {};
    }
    SetLastError(opened);
    return file;
}
