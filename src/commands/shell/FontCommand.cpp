#include "commands/shell/FontCommand.h"

#include "commands/manifest/RecordBuilder.h"

namespace JV {

FontCommand::FontCommand(std::wstring path, FontChange change, CommandFlags flags)
    : JVCommand(L"FontCommand", CommandKind::Font), path_(std::move(path)), change_(change), flags_(flags)
{
}

CommandResult FontCommand::execute()
{
    if (applyFont())
        return CommandResult::Success;
    log().warn(L"Restart the system and try again. (Failed to %s Font '%s'. Error: %d)",
               change_ == FontChange::Add ? L"add" : L"remove", path_, GetLastError());
    return CommandResult::FontFailed;
}

bool FontCommand::applyFont() const
{
    // Neither call promises to set an error: a font that was not loaded fails without one.
    SetLastError(ERROR_SUCCESS);
    if (change_ == FontChange::Add)
        return AddFontResourceW(path_.c_str()) != 0;
    return RemoveFontResourceW(path_.c_str()) || GetLastError() == ERROR_SUCCESS ||
           GetLastError() == ERROR_FILE_NOT_FOUND;
}

std::wstring FontCommand::getUninstallXml() const
{
    if (change_ == FontChange::Remove || hasFlag(flags_, CommandFlags::Permanent))
        return {};
    return RecordBuilder(L"DeleteFont").attribute(L"source", path_).xml();
}

} // namespace JV
