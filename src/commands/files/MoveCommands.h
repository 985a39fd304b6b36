#pragma once

#include "commands/JVCommand.h"
#include "platform/fs/FileOperations.h"

#include <string>

namespace JV {

/// Moves carry most of an install, so they insist: a failed one is repeated for 50 seconds, which outlasts a virus
/// scanner's look at a new file, and is then replaced by copies. What they place is uninstalled through the package's
/// installed paths, so they have no records of their own.
class MoveCommand : public JVCommand {
protected:
    MoveCommand(const wchar_t* name, CommandKind kind, std::wstring source, std::wstring target, CommandFlags flags,
                FileOpFlags fileFlags);

    bool move() const;
    bool copy() const;

    /// A copy that stands in for the move, so the source goes after it. One that holds the target stays, and so does
    /// one that will not go: the target is complete either way.
    bool copyInstead() const;
    void removeSource() const;

    /// In a user's folder a copy comes first, since a moved file would keep the access list of its old place.
    bool tryOnce() const;

    /// The timed attempts. `what` names the source in the log.
    bool keepMoving(const wchar_t* what) const;

    /// Fills the details from the last system error. `folder` is the one that had to be usable.
    CommandResult diagnoseFailure(const std::wstring& folder);

    const std::wstring source_;
    const std::wstring target_;
    const CommandFlags flags_;
    const FileOpFlags fileFlags_;

private:
    void nameHolders(const std::wstring& path);
};

/// Replaces the target. When that fails, the old target is still in its place.
class MoveFileCommand final : public MoveCommand {
public:
    MoveFileCommand(std::wstring source, std::wstring target, CommandFlags flags);

    CommandResult execute() override;

private:
    CommandResult moveAtRestart();
    bool retryMove() const;
    bool copyFileInstead() const;
};

/// Merges into a target that exists, by copying; only a complete merge takes the source away.
class MoveDirectoryCommand final : public MoveCommand {
public:
    MoveDirectoryCommand(std::wstring source, std::wstring target, CommandFlags flags);

    CommandResult execute() override;

private:
    CommandResult merge();
    bool retryMove() const;
};

/// Gives a file or a folder its name in the install language.
class LocalizeFileNameCommand final : public JVCommand {
public:
    LocalizeFileNameCommand(std::wstring source, std::wstring localizedPath, CommandFlags flags);

    CommandResult execute() override;

private:
    std::wstring source_;
    std::wstring localizedPath_;
    CommandFlags flags_;
};

} // namespace JV
