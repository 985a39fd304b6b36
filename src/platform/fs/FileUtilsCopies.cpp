#include "platform/fs/FileUtils.h"

#include "core/FileIO.h"
#include "core/log/LogChannel.h"
#include "platform/fs/DirectoryListing.h"
#include "platform/fs/FileIdentity.h"
#include "platform/fs/Paths.h"
#include "platform/system/ComApartment.h"

namespace FileUtils {
namespace {

constexpr LogChannel kLog{L"YovaUtils", L"FileUtils"};

constexpr FILEOP_FLAGS kSilently = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;

enum class ShellCopy { Done, Aborted, Failed, Unavailable };

ComPtr<IShellItem> shellItem(const std::wstring& path)
{
    ComPtr<IShellItem> item;
    SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(&item));
    return item;
}

ShellCopy copyWithFileOperation(const std::wstring& source, const std::wstring& target)
{
    const ComPtr<IShellItem> item = shellItem(source);
    const ComPtr<IShellItem> folder = shellItem(GetParentDirectory(target).value_or(target));
    if (!item || !folder)
        return ShellCopy::Failed;

    ComPtr<IFileOperation> operation;
    BOOL aborted = FALSE;
    HRESULT result = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&operation));
    if (SUCCEEDED(result))
        result = operation->SetOperationFlags(kSilently);
    if (SUCCEEDED(result))
        result = operation->CopyItem(item.Get(), folder.Get(), GetFileName(target).c_str(), nullptr);
    if (SUCCEEDED(result))
        result = operation->PerformOperations();
    if (SUCCEEDED(result))
        result = operation->GetAnyOperationsAborted(&aborted);

    if (FAILED(result))
        return result == E_NOTIMPL ? ShellCopy::Unavailable : ShellCopy::Failed;
    return aborted ? ShellCopy::Aborted : ShellCopy::Done;
}

/// The older call would put the source within a target that is a folder, so it is given one file at a time.
ShellCopy copyWithOlderShell(const std::wstring& source, const std::wstring& target)
{
    if (!IsDirectory(source)) {
        // Both are lists, which end in a second terminator.
        const std::wstring from = source + L'\0';
        const std::wstring to = target + L'\0';
        SHFILEOPSTRUCTW operation{.wFunc = FO_COPY, .pFrom = from.c_str(), .pTo = to.c_str(), .fFlags = kSilently};
        if (IsDirectory(target) || SHFileOperationW(&operation) != 0)
            return ShellCopy::Failed;
        return operation.fAnyOperationsAborted ? ShellCopy::Aborted : ShellCopy::Done;
    }

    const auto entries = listDirectory(source);
    if (!entries || !CreateDirectoryAtPath(target))
        return ShellCopy::Failed;
    for (const DirectoryEntry& entry : *entries) {
        const ShellCopy result = copyWithOlderShell(JoinPath(source, entry.name), JoinPath(target, entry.name));
        if (result != ShellCopy::Done)
            return result;
    }
    return ShellCopy::Done;
}

bool copyFailed(const std::wstring& target)
{
    kLog.error(L"Failed to copy file at the destination:'%s'. LastError: %d", target, GetLastError());
    return false;
}

const wchar_t* outcomeWord(bool succeeded)
{
    return succeeded ? L"Success" : L"Failure";
}

} // namespace

bool CopyFileFromSourceToDestination(const std::wstring& source, const std::wstring& target, bool grantAndRetry)
{
    if (!PathExists(source)) {
        kLog.error(L"Source file does not exist in CopyFileFromSourceToDestination");
        return false;
    }
    if (isSameFile(source, target))
        return true;
    // Asked first, since the target is about to be deleted.
    if (!openForReading(source))
        return copyFailed(target);
    if (PathExists(target) && !DeleteFileAtPath(target, true))
        return false;
    CreateDirectoryAtPath(getContainingFolder(target));

    const auto copy = [&] { return CopyFileW(source.c_str(), target.c_str(), FALSE); };
    bool copied = copy();
    if (!copied && grantAndRetry && GetLastError() == ERROR_ACCESS_DENIED) {
        if (!GrantAdministratorsFullAccess(target)) {
            kLog.error(L"Failed to set permissions for path '%s'. LastError: %d", target, GetLastError());
            return false;
        }
        kLog.info(L"Trying to copy file after setting permissions");
        copied = copy();
    }
    if (!copied)
        return copyFailed(target);
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    return true;
}

bool CopyFileToFolder(const std::wstring& file, const std::wstring& folder)
{
    std::wstring target = folder;
    return AppendPath(target, GetFileName(file)) && CopyFileFromSourceToDestination(file, target);
}

bool CopyPrimitiveEx(const std::wstring& source, const std::wstring& target)
{
    const ComApartment com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(com.result()))
        return false;

    // The shell parses neither forward slashes nor an empty last name.
    const std::wstring from = toBackslashes(source);
    const std::wstring to = NormalizePath(target);
    ShellCopy result = copyWithFileOperation(from, to);
    if (result == ShellCopy::Unavailable)
        result = copyWithOlderShell(from, to);

    if (result == ShellCopy::Done)
        kLog.info(L"CopyPrimitiveEx | Copy operation successful");
    else if (result == ShellCopy::Aborted)
        kLog.error(L"CopyPrimitiveEx | GetAnyOperationsAborted failed with error: %d", GetLastError());
    return result == ShellCopy::Done;
}

bool utilCopySrcFileToDstFileEx(const std::wstring& source, const std::wstring& target, bool grantAndRetry)
{
    bool copied = CopyPrimitiveEx(source, target);
    if (!copied && grantAndRetry && GrantAdministratorsFullAccess(source)) {
        kLog.info(L"utilCopySrcFileToDstFileEx | Setting permissions for admin & retrying for file %s", source);
        copied = CopyPrimitiveEx(source, target);
    }
    kLog.info(L"utilCopySrcFileToDstFileEx | %s in copy file from:%s to:%s", outcomeWord(copied), source, target);
    return copied;
}

bool utilCopySrcFolderToDstFolderEx(const std::wstring& source, const std::wstring& target)
{
    if (!IsDirectory(source)) {
        kLog.error(L"utilCopySrcFolderToDstFolderEx | inSrcPath:%s is not a directory", source);
        return false;
    }
    if (!CreateDirectoryAtPath(target)) {
        kLog.error(L"utilCopySrcFolderToDstFolderEx | Cannot create folder at path: %s", target);
        return false;
    }

    bool copied = CopyPrimitiveEx(source, target);
    if (!copied && GrantAdministratorsFullAccess(source)) {
        kLog.info(L"utilCopySrcFolderToDstFolderEx | Setting permissions for admin & retrying for folder %s", source);
        copied = CopyPrimitiveEx(source, target);
    }
    kLog.info(L"utilCopySrcFolderToDstFolderEx | %s in copy files from:%s to:%s", outcomeWord(copied), source, target);
    return copied;
}

} // namespace FileUtils
