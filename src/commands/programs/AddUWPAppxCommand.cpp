#include "commands/programs/AddUWPAppxCommand.h"

#include "commands/registry/RegistryValueCommands.h"
#include "platform/uwp/FelkoUWPHelper.h"

namespace JV {
namespace {

constexpr wchar_t kSideloadingKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AppModelUnlock";

CommandResult resultOfHelperExitCode(std::uint32_t exitCode)
{
    constexpr std::pair<std::uint32_t, std::uint32_t> kResults[] = {
        {4, 47}, {8, 44}, {9, 46}, {10, 48}, {11, 49}, {12, 50}, {13, 52}, {14, 51}, {15, 53}, {16, 54}, {17, 55},
    };
    for (const auto& [code, result] : kResults) {
        if (code == exitCode)
            return CommandResult{result};
    }
    return CommandResult::AppPackageFailed;
}

/// An exception must not end the install on the spot: the files that are in place would get no uninstall manifest.
template <typename Step>
CommandResult failOnException(Step step)
{
    try {
        return step();
    } catch (const std::exception&) {
        return CommandResult::AppPackageFailed;
    }
}

} // namespace

AddUWPAppxCommand::AddUWPAppxCommand(bool isEnterpriseMode, std::wstring packageXml)
    : JVCommand(L"AddUWPAppxCommand", CommandKind::AddUWPAppx), isEnterpriseMode_(isEnterpriseMode),
      packageXml_(std::move(packageXml))
{
}

CommandResult AddUWPAppxCommand::execute()
{
    return failOnException([&] {
        const FelkoUWPHelper helper(FelkoUWPHelper::Mode::HelperProgram);

        SetRegistryValueCommand allowSideloading({RegistryRoot::LocalMachine, kSideloadingKey, true},
                                                 L"AllowAllTrustedApps", {L"REG_DWORD", L"1"}, CommandFlags::Overwrite);
        if (failed(allowSideloading.execute())) {
            log().error(L"Failed to enable sideloading in registry");
            details() = allowSideloading.getErrorDetails();
            return CommandResult::RegistryWriteFailed;
        }

        const CommandResult result = failOnException(
            [&] { return isEnterpriseMode_ ? installForAllUsers(helper) : installForCurrentUser(helper); });
        allowSideloading.rollback();
        return result;
    });
}

CommandResult AddUWPAppxCommand::installForAllUsers(const FelkoUWPHelper& helper) const
{
    if (!FelkoUWPHelper::provisionPackage(packageXml_))
        log().error(L"Failed to install UWP Appx Package for logged-off and new users");
    else if (!helper.installForSignedInUsers(packageXml_))
        log().error(L"Failed to install UWP Appx Package for logged-in users");
    else if (!FelkoUWPHelper(FelkoUWPHelper::Mode::Library).scheduleRegistrationAtLogon(packageXml_))
        log().error(L"Failed to create schedule entry to register UWP Appx Package at user logon");
    else
        return CommandResult::Success;
    return CommandResult::AppPackageFailed;
}

CommandResult AddUWPAppxCommand::installForCurrentUser(const FelkoUWPHelper& helper)
{
    const UwpInstallResult outcome = helper.installPackage(packageXml_);
    if (outcome.succeeded())
        return CommandResult::Success;

    details().processInfo = outcome.errorText;
    log().error(L"Failed to install UWP Appx Package with error %s", outcome.errorText);
    return resultOfHelperExitCode(outcome.exitCode);
}

} // namespace JV
