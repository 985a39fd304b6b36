#pragma once

#include "commands/JVCommand.h"

#include <string>

namespace JV {

/// Sets a file's last-access and last-write times to now.
class TouchCommand final : public JVCommand {
public:
    explicit TouchCommand(std::wstring path);

    CommandResult execute() override;

private:
    void explainOpenFailure() const;

    std::wstring path_;
};

} // namespace JV
