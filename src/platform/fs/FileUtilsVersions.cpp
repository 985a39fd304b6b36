#include "platform/fs/FileUtils.h"

#include "core/log/LogChannel.h"
#include "core/text/StringUtils.h"

#include <cstddef>

namespace FileUtils {
namespace {

constexpr LogChannel kLog{L"YovaUtils", L"FileUtils"};

enum class VersionRead { Done, NoResource, Unreadable, NoRecord, EmptyRecord };

VersionRead readVersion(const std::wstring& path, FileVersion& version)
{
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    if (size == 0)
        return VersionRead::NoResource;

    std::vector<std::byte> resource(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, resource.data()))
        return VersionRead::Unreadable;

    VS_FIXEDFILEINFO* record = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(resource.data(), L"\\", reinterpret_cast<void**>(&record), &length))
        return VersionRead::NoRecord;
    if (length < sizeof *record)
        return VersionRead::EmptyRecord;
    if (record->dwSignature != static_cast<DWORD>(VS_FFI_SIGNATURE))
        return VersionRead::Unreadable;

    version = {HIWORD(record->dwFileVersionMS), LOWORD(record->dwFileVersionMS), HIWORD(record->dwFileVersionLS),
               LOWORD(record->dwFileVersionLS)};
    return VersionRead::Done;
}

} // namespace

bool GetFileVersion(const std::wstring& path, FileVersion& version)
{
    const VersionRead result = readVersion(path, version);
    if (result == VersionRead::NoResource)
        kLog.error(L"Failed to get version of file at path :%s Error", path);
    else if (result == VersionRead::NoRecord)
        kLog.error(L"Failed to retrieve version information of file at path :%s Error", path);
    else if (result == VersionRead::EmptyRecord)
        kLog.error(L"Failed to retrieve size information of file at path while getting its version :%s Error", path);
    return result != VersionRead::NoResource;
}

std::optional<std::wstring> GetFileVersionString(const std::wstring& path)
{
    FileVersion version{};
    if (readVersion(path, version) != VersionRead::Done)
        return std::nullopt;
    return StringUtils::FormatString(L"%d.%d.%d.%d", version[0], version[1], version[2], version[3]);
}

} // namespace FileUtils
