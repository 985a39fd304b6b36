#include "commands/shell/LocalizeDisplayNameCommand.h"

#include "core/sync/Clock.h"

namespace JV {
namespace {

constexpr int kAttempts = 3;
constexpr auto kPauseAfterFailure = 500ms;

} // namespace

LocalizeDisplayNameCommand::LocalizeDisplayNameCommand(std::wstring path, std::wstring modulePath, int resourceId)
    : JVCommand(L"LocalizeDisplayNameCommand", CommandKind::LocalizeDisplayName), path_(std::move(path)),
      modulePath_(std::move(modulePath)), resourceId_(resourceId)
{
}

CommandResult LocalizeDisplayNameCommand::execute()
{
    log().debug(L"Setting localize display name for \"%s\" with module file \"%s\" and resID:%d", path_, modulePath_,
                resourceId_);

    HRESULT result = E_FAIL;
    for (int attempt = 1; attempt <= kAttempts && FAILED(result); ++attempt) {
        log().debug(L"LocalizeDisplayNameCommand: Attempt# %d", attempt);
        result = SHSetLocalizedName(path_.c_str(), modulePath_.c_str(), resourceId_);
        if (FAILED(result))
            Clock::current().pause(kPauseAfterFailure);
    }
    if (FAILED(result)) {
        log().warn(L"Cannot set localize display name for \"%s\" with module file \"%s\" and resID:%d. Error:0x%x",
                   path_, modulePath_, resourceId_, result);
    }
    log().debug(L"Done");
    return FAILED(result) ? CommandResult::DisplayNameFailed : CommandResult::Success;
}

} // namespace JV
