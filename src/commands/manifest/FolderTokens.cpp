#include "commands/manifest/FolderTokens.h"

#include "commands/CommandResult.h"
#include "commands/GeneratorLog.h"
#include "core/text/Strings.h"
#include "platform/fs/StandardPath.h"

#include <algorithm>
#include <span>

namespace {

constexpr std::wstring_view kPerUserTokens[] = {
    L"[userdocuments]",      L"[userroamingappdata]", L"[userlocalappdata]", L"[userfavorites]",
    L"[userpictures]",       L"[usertemplates]",      L"[userhome]",         L"[startmenu]",
    L"[startmenusubfolder]", L"[userpreferences]",    L"[usercommon]",       L"[userdesktop]",
};

constexpr std::wstring_view kSharedDataTokens[] = {L"[sharedapplicationdata]", L"[shareddocuments]",
                                                   L"[shareddesktop]"};

bool holdsAny(std::wstring_view path, std::span<const std::wstring_view> tokens)
{
    const std::wstring lowerCase = toLowerAscii(path);
    return std::ranges::any_of(tokens, [&](std::wstring_view token) { return contains(lowerCase, token); });
}

bool isSeparator(wchar_t unit) noexcept
{
    return unit == L'\\' || unit == L'/';
}

} // namespace

bool namesPerUserFolder(std::wstring_view path)
{
    return holdsAny(path, kPerUserTokens);
}

bool namesSharedDataFolder(std::wstring_view path)
{
    return holdsAny(path, kSharedDataTokens);
}

bool isAbsolutePath(std::wstring_view path) noexcept
{
    if (path.size() < 2)
        return false;
    if (isSeparator(path[0]))
        return isSeparator(path[1]);

    // A drive's root arrives here without its trailing separator.
    return path[1] == L':' && (path.size() == 2 || isSeparator(path[2]));
}

std::optional<std::wstring> standardPath(const std::wstring& path)
{
    auto standard = FileUtils::StandardPath(path);
    if (!standard)
        kGeneratorLog.warn(L"Path '%s' names no folder of a drive or a share. Error code: %d", path,
                           CommandResult::BadArgument);
    return standard;
}
