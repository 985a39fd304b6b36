#include "commands/registry/RegistryCommand.h"

#include "commands/registry/RegistryAccess.h"
#include "platform/fs/Paths.h"

namespace JV {

CommandResult RegistryCommand::judgeWriteFailure(const std::wstring& errorText)
{
    details().objectPath = appendPath(key_.rootCode(), key_.subKey);
    details().errorText = errorText;
    if (!isRegistryFailureAllowed(key_.subKey))
        return CommandResult::RegistryWriteFailed;

    log().info(L"Allowing Registry Creation Failure: Start 64-bit:%d root:%s key:%s. %s", key_.is64, key_.rootCode(),
               key_.subKey, errorText);
    return CommandResult::Success;
}

} // namespace JV
