#pragma once

#include "commands/JVCommand.h"

#include <string>

namespace JV {

/// Places a font. A failure is tolerated when an earlier copy of the file was there to serve.
class CopyFileCommand final : public JVCommand {
public:
    CopyFileCommand(std::wstring source, std::wstring target, CommandFlags flags, bool targetExisted);

    CommandResult execute() override;
    std::wstring getUninstallXml() const override;

private:
    bool copyThroughTemp() const;
    CommandResult reportFailure();

    std::wstring source_;
    std::wstring target_;
    CommandFlags flags_;
    bool targetExisted_;
};

/// Replaces the target if it can, and never fails.
class BlindCopyCommand final : public JVCommand {
public:
    BlindCopyCommand(std::wstring source, std::wstring target, CommandFlags flags);

    CommandResult execute() override;
    std::wstring getUninstallXml() const override;

private:
    std::wstring source_;
    std::wstring target_;
    CommandFlags flags_;
};

} // namespace JV
