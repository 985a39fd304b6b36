#include "platform/fs/FileUtils.h"

#include "core/FileIO.h"
#include "core/log/LogChannel.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"

#include <cstring>

namespace FileUtils {
namespace {

constexpr LogChannel kLog{L"YovaUtils", L"FileUtils"};

bool clearReadOnlyAttribute(const std::wstring& path)
{
    const LastErrorGuard keepLastError;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    kLog.debug(L"File '%s' is with read-only. Its attribute is: '%d'. UnSetting its read-only attr and retry deleting",
               path, attributes);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return true;
}

bool moveReplacing(const std::wstring& from, const std::wstring& to)
{
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH | MOVEFILE_COPY_ALLOWED);
}

std::optional<std::wstring> decodeText(std::string_view bytes)
{
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    constexpr std::string_view kUtf16Mark = "\xFF\xFE";
    if (!bytes.starts_with(kUtf16Mark))
        return StringUtils::UTF8ToNative(bytes.substr(bytes.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0));

    bytes.remove_prefix(kUtf16Mark.size());
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    return text;
}

} // namespace

bool DeleteFileAtPath(const std::wstring& path, bool clearReadOnly)
{
    if (DeleteFileW(path.c_str()))
        return true;

    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
        if (clearReadOnly && clearReadOnlyAttribute(path) && DeleteFileW(path.c_str()))
            return true;
    } else if (const LastErrorGuard keepLastError; !PathExists(path)) {
        return true;
    }
    kLog.error(L"Failed to delete file: '%s' LastError:%d", path, GetLastError());
    return false;
}

bool RenamePath(const std::wstring& from, const std::wstring& to, yova::AbstractLogger* logger)
{
    if (moveReplacing(from, to))
        return true;

    const LogChannel log = kLog.through(logger);
    if (GetLastError() == ERROR_ACCESS_DENIED) {
        LogChannel{L"YovaUtils", L""}.through(logger).info(
            L"Failed to rename path '%s' to '%s'. Trying to set administrative permissions.", from, to);
        if (!GrantAdministratorsFullAccess(from)) {
            log.error(L"Failed to set permissions for path '%s'. LastError: %d", from, GetLastError());
            return false;
        }
        log.info(L"Trying to back up folder '%s' after setting permissions", from);
        if (moveReplacing(from, to))
            return true;
    }
    log.error(L"Failed to rename path '%s' to '%s'. LastError: %d", from, to, GetLastError());
    return false;
}

bool CreateFileWithContentAtPath(const std::wstring& path, std::wstring_view text)
{
    const auto bytes = StringUtils::NativeToUTF8(text);
    if (!bytes)
        return false;

    const UniqueFile file = createForWriting(path);
    if (!file) {
        kLog.error(L"Failed to create file at path :%s Error:%d", path, GetLastError());
        return false;
    }
    if (!writeAll(file, *bytes)) {
        kLog.error(L"Failed to write in file ERROR_VAL:%d\n", GetLastError());
        return false;
    }
    FlushFileBuffers(file.get());
    return true;
}

std::optional<std::wstring> ReadFileContent(const std::wstring& path)
{
    const auto text = ReadFileText(path);
    return text ? std::optional(replaceAll(*text, L"\r\n", L"\n")) : std::nullopt;
}

std::optional<std::wstring> ReadFileText(const std::wstring& path)
{
    const auto bytes = readAll(openForReading(path));
    return bytes ? decodeText(*bytes) : std::nullopt;
}

std::optional<std::string> ReadFileToBuffer(const std::wstring& path, std::uint32_t maxBytes)
{
    constexpr DWORD kNoSharing = 0;
    const UniqueFile file = openForReading(path, kNoSharing);
    auto bytes = maxBytes != 0 ? readAll(file, maxBytes) : readAll(file);
    if (bytes && bytes->empty())
        return std::nullopt;
    return bytes;
}

} // namespace FileUtils
