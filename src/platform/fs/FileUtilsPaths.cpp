#include "platform/fs/FileUtils.h"

#include "core/FileIO.h"
#include "core/text/Strings.h"
#include "platform/fs/StandardPath.h"
#include "platform/system/ComApartment.h"
#include "platform/system/QueryText.h"

#include <algorithm>

namespace FileUtils {
namespace {

constexpr std::wstring_view kSeparators = L"\\/";

std::wstring_view withoutLeadingSeparators(std::wstring_view path)
{
    return path.substr(std::min(path.find_first_not_of(kSeparators), path.size()));
}

std::wstring withoutLongPathPrefix(std::wstring_view path)
{
    constexpr std::wstring_view kNetworkPrefix = L"\\\\?\\UNC\\";
    constexpr std::wstring_view kLocalPrefix = L"\\\\?\\";
    if (startsWithNoCase(path, kNetworkPrefix))
        return concat(L"\\\\", path.substr(kNetworkPrefix.size()));
    return std::wstring(path.substr(path.starts_with(kLocalPrefix) ? kLocalPrefix.size() : 0));
}

bool hasAttribute(const std::wstring& path, DWORD attribute)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & attribute);
}

std::optional<std::wstring> shortcutTarget(const std::wstring& path)
{
    const ComApartment com;
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    wchar_t target[MAX_PATH]{};
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link))) &&
        SUCCEEDED(link.As(&file)) && SUCCEEDED(file->Load(path.c_str(), STGM_READ)) &&
        link->GetPath(target, std::size(target), nullptr, SLGP_RAWPATH) == S_OK)
        return target;
    return std::nullopt;
}

} // namespace

std::wstring NormalizePath(std::wstring_view path)
{
    std::wstring normal(path.substr(0, path.find_last_not_of(kSeparators) + 1));
    std::ranges::replace(normal, L'/', L'\\');
    return normal;
}

std::optional<std::wstring> GetParentDirectory(std::wstring_view path)
{
    std::wstring parent(path.substr(0, path.find_last_not_of(L'\\') + 1));
    if (parent.empty() || !PathRemoveFileSpecW(parent.data()))
        return std::nullopt;
    return parent.c_str();
}

std::wstring GetFileName(std::wstring_view path)
{
    return std::wstring(path.substr(path.find_last_of(kSeparators) + 1));
}

bool AppendPath(std::wstring& base, const std::wstring& more)
{
    if (base.empty() || more.empty())
        return false;

    std::wstring buffer = base;
    buffer.resize(base.size() + more.size() + MAX_PATH);
    const bool joined = PathAppendW(buffer.data(), more.c_str());
    base = joined ? buffer.c_str() : L"";
    return joined;
}

std::wstring JoinPath(std::wstring_view base, std::wstring_view more)
{
    const bool needsSeparator = !base.empty() && !base.ends_with(L'\\') && !base.ends_with(L'/');
    return concat(base, needsSeparator ? L"\\" : L"", withoutLeadingSeparators(more));
}

bool IsPlainName(std::wstring_view name)
{
    // Windows drops trailing points and blanks, so ".. " would be the parent too.
    return !trim(name, L". ").empty() && name.find_first_of(L"\\/:") == name.npos &&
           std::ranges::none_of(name, [](wchar_t unit) { return unit < L' '; });
}

std::wstring GetRelativePath(std::wstring_view base, std::wstring_view path)
{
    if (path.size() <= base.size())
        return {};

    // Name by name: "C:\x\extracted" begins with the text "C:\x\ext", but does not lie in that folder.
    for (;;) {
        base = withoutLeadingSeparators(base);
        path = withoutLeadingSeparators(path);
        if (base.empty())
            return std::wstring(path);
        const std::size_t baseName = std::min(base.find_first_of(kSeparators), base.size());
        const std::size_t pathName = std::min(path.find_first_of(kSeparators), path.size());
        if (!equalsNoCase(base.substr(0, baseName), path.substr(0, pathName)))
            return {};
        base.remove_prefix(baseName);
        path.remove_prefix(pathName);
    }
}

std::wstring CanonicalPath(std::wstring_view path)
{
    std::wstring result = StandardPath(path).value_or(L"");
    if (result.empty()) {
        // A relative path, or one that names no file. The backslash keeps "C:" from meaning that drive's current
        // folder.
        result = withoutLongPathPrefix(NormalizePath(path));
        if (result.empty() || result.ends_with(L':'))
            result += L'\\';
        result = queryText([&](wchar_t* buffer, DWORD size) {
                     return GetFullPathNameW(result.c_str(), size, buffer, nullptr);
                 }).value_or(result);
    }
    if (contains(result, L"~")) {
        result = queryText([&](wchar_t* buffer, DWORD size) {
                     return GetLongPathNameW(result.c_str(), buffer, size);
                 }).value_or(result);
    }
    return NormalizePath(result);
}

std::optional<std::wstring> ResolveFinalPath(const std::wstring& path)
{
    if (auto target = shortcutTarget(path))
        return target;

    const UniqueFile file = openFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (!file)
        return std::nullopt;
    const auto resolved = queryText([&](wchar_t* buffer, DWORD size) {
        return GetFinalPathNameByHandleW(file.get(), buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    return resolved ? std::optional(withoutLongPathPrefix(*resolved)) : std::nullopt;
}

bool PathExists(const std::wstring& path)
{
    return PathFileExistsW(path.c_str());
}

bool IsDirectory(const std::wstring& path)
{
    return hasAttribute(path, FILE_ATTRIBUTE_DIRECTORY);
}

bool IsVolumeRoot(std::wstring_view path)
{
    // The shell knows a drive's root only with its backslash, and a share's only without.
    const std::wstring bare(path.substr(0, path.find_last_not_of(L'\\') + 1));
    return PathIsRootW((bare + L'\\').c_str()) || PathIsRootW(bare.c_str());
}

ReparsePointState GetReparsePointState(const std::wstring& path, bool checkParents)
{
    if (hasAttribute(path, FILE_ATTRIBUTE_REPARSE_POINT))
        return ReparsePointState::Itself;
    if (!checkParents)
        return ReparsePointState::None;

    for (auto parent = GetParentDirectory(path); parent && !IsVolumeRoot(*parent);
         parent = GetParentDirectory(*parent)) {
        if (hasAttribute(*parent, FILE_ATTRIBUTE_REPARSE_POINT))
            return ReparsePointState::Parent;
    }
    return ReparsePointState::None;
}

} // namespace FileUtils
