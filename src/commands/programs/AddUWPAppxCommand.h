#pragma once

#include "commands/JVCommand.h"

#include <string>

class FelkoUWPHelper;

namespace JV {

/// Installs an app package for the signed-in user, or in enterprise mode for every user. The machine allows
/// sideloading for as long as that takes, and is then set back whatever the outcome.
class AddUWPAppxCommand final : public JVCommand {
public:
    /// `packageXml` is the AddUWPAppx element, with its paths expanded.
    AddUWPAppxCommand(bool isEnterpriseMode, std::wstring packageXml);

    CommandResult execute() override;

private:
    CommandResult installForAllUsers(const FelkoUWPHelper& helper) const;
    CommandResult installForCurrentUser(const FelkoUWPHelper& helper);

    bool isEnterpriseMode_;
    std::wstring packageXml_;
};

} // namespace JV
