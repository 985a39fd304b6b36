#pragma once

#include "commands/JVCommand.h"

#include <string>

namespace JV {

enum class FontChange { Add, Remove };

/// Changes the system's font table. Telling the other programs is left to the end of the product's install.
class FontCommand final : public JVCommand {
public:
    FontCommand(std::wstring path, FontChange change, CommandFlags flags = CommandFlags::None);

    CommandResult execute() override;
    std::wstring getUninstallXml() const override;

private:
    bool applyFont() const;

    std::wstring path_;
    FontChange change_;
    CommandFlags flags_;
};

} // namespace JV
