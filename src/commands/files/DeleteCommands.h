#pragma once

#include "commands/JVCommand.h"

#include <string>

namespace JV {

/// Deletes a file, also a read-only one. A failure is only logged.
class DeleteFileCommand final : public JVCommand {
public:
    explicit DeleteFileCommand(std::wstring path);

    CommandResult execute() override;
    std::wstring getRepairXml() const override { return path_; }

private:
    std::wstring path_;
};

enum class DeleteDepth {
    OnlyIfEmpty,
    OnlyIfEmptyButForLinks, ///< The product's own folders: a link that somebody put there goes, what it points to
                            ///< stays.
    Recursive,
};

/// A folder that stays because something is left in it counts as done.
class DeleteDirectoryCommand final : public JVCommand {
public:
    DeleteDirectoryCommand(std::wstring path, DeleteDepth depth);

    CommandResult execute() override;
    std::wstring getRepairXml() const override { return path_; }

private:
    bool remove() const;

    std::wstring path_;
    DeleteDepth depth_;
};

/// Changes nothing. Its record removes a preferences file that the product will write later.
class InstallUserPrefCommand final : public JVCommand {
public:
    explicit InstallUserPrefCommand(std::wstring path);

    CommandResult execute() override { return CommandResult::Success; }
    std::wstring getUninstallXml() const override;

private:
    std::wstring path_;
};

} // namespace JV
