#include "commands/shell/FolderIconCommand.h"

#include "commands/manifest/RecordBuilder.h"
#include "core/text/Strings.h"
#include "platform/fs/FileAccess.h"
#include "platform/fs/Paths.h"
#include "platform/system/ErrorText.h"

namespace JV {
namespace {

std::optional<IconLocation> readIcon(const std::wstring& folder)
{
    wchar_t path[1024]{};
    SHFOLDERCUSTOMSETTINGS settings{
        .dwSize = sizeof settings, .dwMask = FCSM_ICONFILE, .pszIconFile = path, .cchIconFile = std::size(path)};
    if (FAILED(SHGetSetFolderCustomSettings(&settings, folder.c_str(), FCS_READ)) || path[0] == L'\0')
        return std::nullopt;
    return IconLocation{path, settings.iIconIndex};
}

bool writeIcon(const std::wstring& folder, IconLocation icon)
{
    SHFOLDERCUSTOMSETTINGS settings{
        .dwSize = sizeof settings, .dwMask = FCSM_ICONFILE, .pszIconFile = icon.path.data(), .iIconIndex = icon.index};
    return SUCCEEDED(SHGetSetFolderCustomSettings(&settings, folder.c_str(), FCS_FORCEWRITE));
}

} // namespace

FolderIconCommand::FolderIconCommand(std::wstring folder, IconLocation icon)
    : JVCommand(L"FolderIconCommand", CommandKind::FolderIcon), folder_(std::move(folder)),
      settingsFile_(appendPath(folder_, L"Desktop.ini")), icon_(std::move(icon))
{
}

CommandResult FolderIconCommand::execute()
{
    log().debug(L"Setting folder icon for \"%s\" with icon file \"%s\"", folder_, icon_.path);

    settingsFileExisted_ = existsAfterRepair(settingsFile_);
    if (*settingsFileExisted_)
        previousIcon_ = readIcon(folder_);
    if (previousIcon_)
        log().debug(L"Found existing folder icon %s:%d", previousIcon_->path, previousIcon_->index);

    if (!writeIcon(folder_, icon_)) {
        log().warn(L"Cannot set folder icon. %s", win32ErrorText());
        return CommandResult::FolderIconFailed;
    }
    log().debug(L"Setting folder icon done");
    return CommandResult::Success;
}

std::wstring FolderIconCommand::getUninstallXml() const
{
    if (!settingsFileExisted_)
        return {};
    if (!*settingsFileExisted_)
        return deleteFileRecord(settingsFile_, CommandFlags::None);
    if (!previousIcon_)
        return {};
    return RecordBuilder(L"FolderIcon")
        .child(L"FolderPath", folder_)
        .child(L"IconPath", previousIcon_->path)
        .child(L"IconIndex", intToWString(previousIcon_->index))
        .xml();
}

} // namespace JV
