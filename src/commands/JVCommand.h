#pragma once

#include "commands/CommandResult.h"
#include "core/Enums.h"
#include "core/log/LogChannel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

enum class CommandKind : std::uint32_t {
    FileCopy = 0,
    FolderMove = 1,
    FolderCreate = 2,
    FolderDelete = 3,
    FileDelete = 4,
    FileMove = 5,
    CreateSymlink = 6,
    FolderIcon = 9,
    LocalizeFileName = 10,
    LocalizeDisplayName = 11,
    CreateRegistryKey = 12,
    DeleteRegistryKey = 13,
    SetRegistryValue = 14,
    DeleteRegistryValue = 15,
    SetPermission = 16,
    Font = 20,
    RunProgram = 21,
    Touch = 22,
    InstallUserPref = 23,
    AddUWPAppx = 26,
};

/// The numbers are fixed: a manifest's Registry element may give them as its Flag.
enum class CommandFlags : std::uint32_t {
    None = 0,
    Overwrite = 0x1,
    Permanent = 0x2, ///< Leaves nothing in the uninstall manifest.
    RecursiveDelete = 0x4,
    UserPreference = 0x8, ///< What is there already stays, and the client may keep it at uninstall.
    MoveAtRestart = 0x20,
    CopyThroughTemp = 0x100,
    PerUser = 0x400,                  ///< The target is in a user's folder, where a failure is tolerated.
    NoPermissionChanges = 0x10000000, ///< Denied access is not repaired.
    NoParentFolders = 0x40000000,
};
FELKO_FLAG_OPERATORS(CommandFlags)

/// What a failed command knows about its failure.
struct CommandErrorDetails {
    std::wstring objectPath = L"NA";  ///< The file, folder, key or program.
    std::wstring errorText = L"NA";   ///< The system's error text, or an error or exit code.
    std::wstring processInfo = L"NA"; ///< Who holds the file, which step failed, or what the program reported.
};

namespace JV {

/// One change to the machine. It is made with all its inputs, runs once, and can then say how to undo and repeat it.
/// A command belongs to one thread.
class JVCommand {
public:
    JVCommand(const JVCommand&) = delete;
    JVCommand& operator=(const JVCommand&) = delete;
    virtual ~JVCommand() = default;

    /// Throws only when memory runs out.
    virtual CommandResult execute() = 0;

    /// Reverses execute() on the spot. Only SetRegistryValueCommand can; the others do nothing.
    virtual CommandResult rollback() { return CommandResult::Success; }

    /// The manifest element that undoes a successful execute(), or nothing. Asked before execute(), it names what
    /// execute() is about to change, unless that depends on what execute() finds.
    virtual std::wstring getUninstallXml() const { return {}; }

    /// The manifest element that repeats the command, or nothing.
    /// The kinds FileDelete and FolderDelete answer the plain path that they delete, which is not XML.
    virtual std::wstring getRepairXml() const { return {}; }

    /// The class's name, which is also its log component.
    std::wstring getName() const { return name_; }
    CommandKind getKind() const noexcept { return kind_; }
    const CommandErrorDetails& getErrorDetails() const noexcept { return details_; }

protected:
    JVCommand(const wchar_t* name, CommandKind kind) : name_(name), kind_(kind) {}

    LogChannel log() const noexcept { return {L"Felko", name_}; }
    CommandErrorDetails& details() noexcept { return details_; }

private:
    const wchar_t* name_;
    CommandKind kind_;
    CommandErrorDetails details_;
};

} // namespace JV

/// In the order of execution.
using CommandList = std::vector<std::unique_ptr<JV::JVCommand>>;

template <typename Command, typename... Arguments>
void append(CommandList& commands, Arguments&&... arguments)
{
    commands.push_back(std::make_unique<Command>(std::forward<Arguments>(arguments)...));
}
