#pragma once

#include "commands/JVCommand.h"

#include <optional>
#include <string>

struct IconLocation {
    std::wstring path;
    int index = 0;
};

namespace JV {

/// Sets the icon in a folder's Desktop.ini. The uninstall deletes a Desktop.ini that was not there before, and
/// otherwise puts back the icon that it named.
class FolderIconCommand final : public JVCommand {
public:
    FolderIconCommand(std::wstring folder, IconLocation icon);

    CommandResult execute() override;
    std::wstring getUninstallXml() const override;

private:
    std::wstring folder_;
    std::wstring settingsFile_;
    IconLocation icon_;
    std::optional<bool> settingsFileExisted_; ///< Until it runs, nothing is known to undo.
    std::optional<IconLocation> previousIcon_;
};

} // namespace JV
