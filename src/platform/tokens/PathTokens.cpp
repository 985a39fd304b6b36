#include "platform/tokens/PathTokens.h"

#include "core/Win32.h"
#include "core/text/Strings.h"
#include "platform/fs/Paths.h"
#include "platform/system/OSUtils.h"
#include "platform/system/Wow64.h"
#include "platform/tokens/TokenResolver.h"

namespace {

using FoundFolder = std::optional<std::wstring>;

struct PathToken {
    std::wstring_view text;
    int csidl;
    std::wstring_view subFolder = {};
};

/// Where a path lies in several of the folders, the first gives it its token.
constexpr PathToken kPathTokenTable[] = {
    {L"[ZervaCommon]", CSIDL_PROGRAM_FILES_COMMON, L"\\Zerva"},
    {L"[FontsFolder]", CSIDL_FONTS},
    {L"[ZervaProgramFiles]", CSIDL_PROGRAM_FILES, L"\\Zerva"},
    {L"[Common]", CSIDL_PROGRAM_FILES_COMMON},
    {L"[ProgramFiles]", CSIDL_PROGRAM_FILES},
    {L"[SharedApplicationData]", CSIDL_COMMON_APPDATA},
    {L"[SharedDocuments]", CSIDL_COMMON_DOCUMENTS},
    {L"[Utilities]", CSIDL_PROGRAM_FILES_COMMON},
    {L"[StartMenu]", CSIDL_COMMON_PROGRAMS},
    {L"[StartMenuSubFolder]", CSIDL_COMMON_PROGRAMS},
    {L"[System32Folder]", CSIDL_SYSTEM},
    {L"[UserHome]", CSIDL_PROFILE},
    {L"[UserDocuments]", CSIDL_PERSONAL},
    {L"[UserRoamingAppData]", CSIDL_APPDATA},
    {L"[UserLocalAppData]", CSIDL_LOCAL_APPDATA},
    {L"[UserFavorites]", CSIDL_FAVORITES},
    {L"[UserPictures]", CSIDL_MYPICTURES},
    {L"[UserTemplates]", CSIDL_TEMPLATES},
    {L"[UserDesktop]", CSIDL_DESKTOP},
    {L"[SharedDesktop]", CSIDL_COMMON_DESKTOPDIRECTORY},
};

constexpr std::wstring_view kLegacyToken = L"[_YovaHome]";

FoundFolder nativeFolder(const PathToken& token)
{
    const FoundFolder folder = OSUtils::GetFolderPathForCSIDL(token.csidl);
    return folder ? FoundFolder(concat(*folder, token.subFolder)) : std::nullopt;
}

FoundFolder cachedFolder(const PathToken& token, const PropertyMap& cache)
{
    const auto found = cache.find(token.text);
    return found != cache.end() ? FoundFolder(concat(found->second, token.subFolder)) : std::nullopt;
}

} // namespace

std::optional<std::wstring> resolvePathTokens(std::wstring_view path, FolderView view)
{
    std::wstring result(path);
    if (const std::size_t at = result.find(kLegacyToken); at != result.npos) {
        result.replace(at, kLegacyToken.size(), L"[ZervaCommon]");
        view = FolderView::Native;
    }

    const bool needsResolver = view == FolderView::Bits64 && isWow64Process();
    const PropertyMap cache = needsResolver ? ensureTokenCache() : PropertyMap();
    for (const PathToken& token : kPathTokenTable) {
        const std::size_t at = result.find(token.text);
        if (at == result.npos)
            continue;
        const FoundFolder folder = needsResolver ? cachedFolder(token, cache) : nativeFolder(token);
        if (!folder)
            return std::nullopt;
        result.replace(at, token.text.size(), *folder);
    }
    return result.empty() ? std::nullopt : std::optional(result);
}

std::wstring tokenizePath(std::wstring_view path)
{
    std::wstring result = toBackslashes(path);
    const PropertyMap cache = ensureTokenCache();
    for (const PathToken& token : kPathTokenTable) {
        for (const FoundFolder& folder : {nativeFolder(token), cachedFolder(token, cache)}) {
            if (folder && !folder->empty() && startsWithNoCase(result, *folder))
                return result.replace(0, folder->size(), token.text);
        }
    }
    return result;
}
