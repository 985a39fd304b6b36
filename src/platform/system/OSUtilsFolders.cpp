#include "platform/system/OSUtils.h"

#include "core/Handles.h"
#include "platform/fs/FileUtils.h"
#include "platform/system/QueryText.h"

#include <knownfolders.h>

namespace OSUtils {
namespace {

using Folder = std::optional<std::wstring>;

constexpr std::wstring_view kMaker = L"\\Zerva";
constexpr std::wstring_view kDesktopApp = L"\\Zerva\\Zerva Quarrendel";

constexpr struct {
    FolderId id;
    int csidl;
} kShellFolders[] = {
    {FolderId::ProgramFiles, CSIDL_PROGRAM_FILES},
    {FolderId::ProgramFilesX86, CSIDL_PROGRAM_FILESX86},
    {FolderId::CommonFiles, CSIDL_PROGRAM_FILES_COMMON},
    {FolderId::CommonFilesX86, CSIDL_PROGRAM_FILES_COMMONX86},
    {FolderId::Windows, CSIDL_WINDOWS},
    {FolderId::System, CSIDL_SYSTEM},
    {FolderId::SystemX86, CSIDL_SYSTEMX86},
    {FolderId::Fonts, CSIDL_FONTS},
    {FolderId::SharedStartMenu, CSIDL_COMMON_STARTMENU},
    {FolderId::UserHome, CSIDL_PROFILE},
    {FolderId::UserProfile, CSIDL_PROFILE},
    {FolderId::UserDocuments, CSIDL_PERSONAL},
    {FolderId::UserRoamingAppData, CSIDL_APPDATA},
    {FolderId::UserLocalAppData, CSIDL_LOCAL_APPDATA},
    {FolderId::SharedAppData, CSIDL_COMMON_APPDATA},
    {FolderId::SharedDocuments, CSIDL_COMMON_DOCUMENTS},
};

constexpr struct {
    FolderId id;
    FolderId base;
    std::wstring_view tail;
} kComposedFolders[] = {
    {FolderId::MakerSharedAppData, FolderId::SharedAppData, kMaker},
    {FolderId::FrameworkCommon, FolderId::MakerCommon, L"\\Yova"},
    {FolderId::FrameworkLocalAppData, FolderId::MakerLocalAppData, L"\\Yova"},
    {FolderId::FrameworkSharedAppData, FolderId::MakerSharedAppData, L"\\Yova"},
    {FolderId::FrameworkSupport, FolderId::FrameworkCommon, L"\\Drelo"},
    {FolderId::FrameworkSharedSupport, FolderId::FrameworkCommon, L"\\Drelo"},
    {FolderId::FrameworkLocalSupport, FolderId::FrameworkLocalAppData, L"\\Drelo"},
    {FolderId::KivRefs, FolderId::MakerCommon, L"\\ZervaApplicationManager\\KivRefs"},
    {FolderId::PmwRefs, FolderId::MakerCommon, L"\\PMWRefs"},
    {FolderId::PmwRefs64, FolderId::MakerCommon64, L"\\PMWRefs"},
    {FolderId::SharedComponents, FolderId::MakerCommon, L"\\Zerva Desktop Common"},
    {FolderId::SharedComponents64, FolderId::MakerCommon64, L"\\Zerva Desktop Common"},
};

Folder below(Folder base, std::wstring_view tail)
{
    if (base)
        *base += tail;
    return base;
}

Folder specialFolder(int csidl)
{
    wchar_t path[MAX_PATH]{};
    return SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE) ? Folder(path) : std::nullopt;
}

Folder knownFolder(const KNOWNFOLDERID& id)
{
    UniqueCoTaskMemory<wchar_t*> path;
    return SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, path.put())) ? Folder(path.get())
                                                                                     : std::nullopt;
}

Folder processFile()
{
    return queryText([](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); });
}

Folder tabledFolder(FolderId id)
{
    for (const auto& folder : kShellFolders) {
        if (folder.id == id)
            return GetFolderPathForCSIDL(folder.csidl);
    }
    for (const auto& folder : kComposedFolders) {
        if (folder.id == id)
            return below(GetFolderPathById(folder.base), folder.tail);
    }
    return std::nullopt;
}

} // namespace

Folder GetTempFolderPath()
{
    return queryText([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); });
}

Folder GetFolderPathForCSIDL(int csidl)
{
    wchar_t buffer[MAX_PATH]{};
    UniqueCoTaskMemory<PIDLIST_ABSOLUTE> location;
    const bool found = SUCCEEDED(SHGetFolderLocation(nullptr, csidl, nullptr, 0, location.put()))
                           ? SHGetPathFromIDListW(location.get(), buffer)
                           : SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_DEFAULT, buffer));
    return found ? Folder(FileUtils::NormalizePath(buffer)) : std::nullopt;
}

Folder GetMakerCommonFilesFolder()
{
    return below(specialFolder(CSIDL_PROGRAM_FILES_COMMON), kMaker);
}

Folder GetMakerCommonFilesX86Folder()
{
    return GetFolderPathById(IsArm64() ? FolderId::MakerCommon64 : FolderId::MakerCommonX86);
}

Folder GetMakerLocalAppDataFolder()
{
    return below(specialFolder(CSIDL_LOCAL_APPDATA), kMaker);
}

Folder GetDesktopAppFolder()
{
    return below(specialFolder(CSIDL_PROGRAM_FILES), kDesktopApp);
}

Folder GetFolderPathById(FolderId id)
{
    switch (id) {
    case FolderId::Temp:
    case FolderId::UserTemp:
        return GetTempFolderPath();
    case FolderId::ProcessFile:
        return processFile();
    case FolderId::ProcessFolder:
        return FileUtils::GetParentDirectory(processFile().value_or(L""));
    case FolderId::MakerCommon:
        return GetMakerCommonFilesX86Folder();
    case FolderId::MakerCommon64:
        return GetMakerCommonFilesFolder();
    case FolderId::MakerCommonX86:
        return below(specialFolder(CSIDL_PROGRAM_FILES_COMMONX86), kMaker);
    case FolderId::MakerLocalAppData:
        return GetMakerLocalAppDataFolder();
    case FolderId::DesktopApp:
        return IsArm64() ? GetDesktopAppFolder() : below(specialFolder(CSIDL_PROGRAM_FILESX86), kDesktopApp);
    case FolderId::DesktopApp64:
        return GetDesktopAppFolder();
    case FolderId::UserDownloads:
        return knownFolder(FOLDERID_Downloads);
    default:
        return tabledFolder(id);
    }
}

} // namespace OSUtils
