#include "platform/tokens/FolderProperties.h"

#include "core/text/Strings.h"

#include <algorithm>

namespace {

constexpr std::wstring_view kFolders[] = {
    L"Common",        L"ProgramFiles",       L"SharedApplicationData", L"SharedDocuments", L"Utilities",
    L"StartMenu",     L"StartMenuSubFolder", L"FontsFolder",           L"System32Folder",  L"UserRoamingAppData",
    L"UserHome",      L"UserDocuments",      L"UserLocalAppData",      L"UserFavorites",   L"UserPictures",
    L"UserTemplates",
};

constexpr std::wstring_view kDesktops[] = {L"UserDesktop", L"SharedDesktop"};
constexpr std::wstring_view kMakerFolders[] = {L"ZervaCommon", L"ZervaProgramFiles", L"_YovaHome"};

/// Some belong to other systems, whose manifests have the same form.
constexpr std::wstring_view kKnownFolderTokens[] = {
    L"[common]",
    L"[programfiles]",
    L"[sharedapplicationdata]",
    L"[shareddocuments]",
    L"[utilities]",
    L"[startmenu]",
    L"[startmenusubfolder]",
    L"[fontsfolder]",
    L"[system32folder]",
    L"[userroamingappdata]",
    L"[userhome]",
    L"[userdocuments]",
    L"[userlocalappdata]",
    L"[userfavorites]",
    L"[userpictures]",
    L"[usertemplates]",
    L"[userdesktop]",
    L"[shareddesktop]",
    L"[library]",
    L"[librarypreferences]",
    L"[scriptingadditions]",
    L"[userpreferences]",
    L"[usercommon]",
    L"[zervacommon]",
    L"[zervaprogramfiles]",
};

} // namespace

bool resolveFolderProperty(JVProperty& bag, std::wstring_view name, FolderView view)
{
    if (bag.hasProperty(name))
        return true;
    const auto folder = resolvePathTokens(concat(L'[', name, L']'), view);
    bag.setProperty(name, folder ? *folder : JVProperty::kErrorValue);
    return folder.has_value();
}

void registerFolderProperties(JVProperty& bag, FolderView view)
{
    for (const std::wstring_view name : kFolders)
        resolveFolderProperty(bag, name, view);
    for (const std::wstring_view name : kDesktops)
        resolveFolderProperty(bag, name, view);
}

void registerPathTokenProperties(JVProperty& bag, FolderView view)
{
    if (bag.getProperty(L"installLanguage").empty())
        bag.setProperty(L"installLanguage", L"en_US");
    registerFolderProperties(bag, view);
    for (const std::wstring_view name : kMakerFolders)
        resolveFolderProperty(bag, name, view);
}

void removePathTokenProperties(JVProperty& bag)
{
    for (const std::wstring_view name : kMakerFolders)
        bag.removeProperty(name);
    for (const std::wstring_view name : kFolders)
        bag.removeProperty(name);
}

bool isFolderPropertyName(std::wstring_view name)
{
    const auto isNamed = [&](std::wstring_view folder) { return equalsNoCase(folder, name); };
    return std::ranges::any_of(kFolders, isNamed) || std::ranges::any_of(kDesktops, isNamed) ||
           std::ranges::any_of(kMakerFolders, isNamed);
}

bool isKnownFolderToken(std::wstring_view lowerCaseText)
{
    return std::ranges::find(kKnownFolderTokens, lowerCaseText) != std::end(kKnownFolderTokens);
}
