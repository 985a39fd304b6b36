#pragma once

#include "commands/JVCommand.h"

#include <string>

namespace JV {

/// Has the shell show a file or a folder under the text of a string resource. Its name on the disk stays.
class LocalizeDisplayNameCommand final : public JVCommand {
public:
    LocalizeDisplayNameCommand(std::wstring path, std::wstring modulePath, int resourceId);

    CommandResult execute() override;

private:
    std::wstring path_;
    std::wstring modulePath_;
    int resourceId_;
};

} // namespace JV
