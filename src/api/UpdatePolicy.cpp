#include "api/UpdatePolicy.h"

#include "core/xml/XMLParser.h"
#include "platform/fs/FileUtils.h"
#include "platform/system/OSUtils.h"

bool areUpdatesEnabled()
{
    const auto folder = OSUtils::GetFolderPathById(FolderId::MakerCommonX86);
    if (!folder)
        return true;
    const std::wstring path = *folder + L"\\KivUpdaterInventory\\1.0\\ZervaUpdaterAdminPrefs.dat";
    if (!FileUtils::PathExists(path))
        return true;

    XMLParser preferences;
    if (!preferences.initWithXMLPath(path)) {
        LogChannel{L"Felko", L"Enterprise Override"}.warn(L"Invalid XML in Updates Admin preferences file at %s", path);
        return true;
    }
    return preferences.stringValueForXQuery(L"/Preferences/Suppressed") != L"1";
}
