#include "commands/shell/CreateSymlinkCommand.h"

#include "commands/manifest/RecordBuilder.h"
#include "platform/fs/Paths.h"
#include "platform/system/ComApartment.h"
#include "platform/system/ErrorText.h"

HRESULT createShellLink(const ShellLink& link)
{
    if (link.target.empty() || link.path.empty())
        return E_INVALIDARG;

    const ComApartment com;
    if (!com.isUsable())
        return com.result();

    ComPtr<IShellLinkW> object;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&object));
    if (FAILED(result))
        return result;

    object->SetPath(link.target.c_str());
    object->SetArguments(link.arguments.c_str());
    if (const std::wstring workingFolder = getParentPath(link.target); !workingFolder.empty())
        object->SetWorkingDirectory(workingFolder.c_str());
    if (!link.iconPath.empty() && link.iconIndex >= 0)
        object->SetIconLocation(link.iconPath.c_str(), link.iconIndex);

    ComPtr<IPersistFile> file;
    result = object.As(&file);
    return FAILED(result) ? result : file->Save(link.path.c_str(), TRUE);
}

namespace JV {

CreateSymlinkCommand::CreateSymlinkCommand(ShellLink link, CommandFlags flags)
    : JVCommand(L"CreateSymlinkCommand", CommandKind::CreateSymlink), link_(std::move(link)), flags_(flags)
{
}

CommandResult CreateSymlinkCommand::execute()
{
    log().debug(L"Creating symlink at \"%s\" with target \"%s\"", link_.path, link_.target);
    if (FAILED(createShellLink(link_))) {
        log().warn(L"Unable to create symlink at \"%s\"", link_.path);
        if (!hasFlag(flags_, CommandFlags::PerUser)) {
            details() = {.objectPath = link_.path, .errorText = win32ErrorText(), .processInfo = link_.target};
            return CommandResult::ShortcutFailed;
        }
    }
    log().debug(L"Created");
    return CommandResult::Success;
}

std::wstring CreateSymlinkCommand::getUninstallXml() const
{
    if (link_.path.empty())
        return {};
    return deleteFileRecord(link_.path, flags_);
}

} // namespace JV
