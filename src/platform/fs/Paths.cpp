#include "platform/fs/Paths.h"

#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"
#include "platform/system/QueryText.h"

#include <algorithm>
#include <cwchar>
#include <stdexcept>

namespace {

std::wstring currentFolder()
{
    const auto folder = queryText([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
    return removeTrailingSlash(folder.value_or(L""));
}

bool hasDrive(std::wstring_view path)
{
    return path.size() >= 2 && path[1] == L':';
}

bool isValidInPath(wchar_t unit)
{
    return PathGetCharTypeW(unit) & (GCT_LFNCHAR | GCT_SHORTCHAR | GCT_SEPARATOR);
}

} // namespace

std::wstring removeTrailingSlash(std::wstring_view path)
{
    if (path.size() > 1 && (path.ends_with(L'\\') || path.ends_with(L'/')))
        path.remove_suffix(1);
    return std::wstring(path);
}

std::wstring toBackslashes(std::wstring_view path)
{
    return replaceAll(path, L"/", L"\\");
}

std::wstring appendPath(std::wstring_view base, std::wstring_view tail)
{
    const std::wstring folder = base.empty() ? currentFolder() : std::wstring(base);
    return tail.empty() ? folder : concat(removeTrailingSlash(folder), tail.starts_with(L'\\') ? L"" : L"\\", tail);
}

std::wstring getFullPath(std::wstring_view path)
{
    std::wstring text(path);
    if (!path.starts_with(L'\\') && !hasDrive(path))
        return removeTrailingSlash(appendPath({}, path));
    return PathIsRootW(text.c_str()) ? text : removeTrailingSlash(path);
}

std::wstring getParentPath(std::wstring_view path)
{
    const std::wstring bare = removeTrailingSlash(path);
    const std::size_t separator = bare.rfind(L'\\');
    return separator == bare.npos ? bare : removeTrailingSlash(bare.substr(0, separator + 1));
}

std::wstring getContainingFolder(std::wstring_view path)
{
    const std::wstring parent = getParentPath(getFullPath(toBackslashes(path)));
    return parent.ends_with(L':') ? parent + L'\\' : parent;
}

bool pathsDiffer(std::wstring_view a, std::wstring_view b)
{
    return !equalsNoCase(a, b);
}

bool isRootPath(std::wstring_view path)
{
    return !path.empty() && FileUtils::IsVolumeRoot(path);
}

std::optional<std::wstring> findRootPath(std::wstring_view path)
{
    // The shell takes no longer path, and no root is that long.
    std::wstring root(path.substr(0, MAX_PATH - 1));
    if (!isRootPath(root)) {
        if (!PathStripToRootW(root.data()))
            return std::nullopt;
        root.resize(std::wcslen(root.c_str()));
    }
    return root.ends_with(L'\\') ? root : root + L'\\';
}

RootPath::RootPath(std::wstring_view path) : root_(findRootPath(path).value_or(L""))
{
    if (root_.empty())
        throw std::runtime_error("Unable to get root from inChildPath");
}

PathErrorType getPathErrorType(std::wstring_view path)
{
    const std::wstring text = toBackslashes(path);
    if (!std::ranges::all_of(text, isValidInPath))
        return PathErrorType::InvalidCharacter;
    if (PathIsUNCW(text.c_str()))
        return PathErrorType::None;
    if (text.size() >= MAX_PATH)
        return PathErrorType::TooLong;
    return hasDrive(text) ? PathErrorType::None : PathErrorType::NoDrive;
}

std::wstring getModuleFilePath()
{
    HMODULE library = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&getModuleFilePath), &library))
        return {};
    return queryText([&](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(library, buffer, size); })
        .value_or(L"");
}

std::wstring getModuleFolder()
{
    return getParentPath(getModuleFilePath());
}
