#pragma once

#include "commands/JVCommand.h"
#include "commands/registry/RegistryValues.h"
#include "core/JVProperty.h"

#include <string>

/// A value to set, or with only a path, a key to create.
struct RegistryEntry {
    std::wstring path;
    std::wstring name;
    RegistryData data;

    /// The key commands' own flags. They do not inherit isPermanent.
    CommandFlags keyFlags = CommandFlags::None;

    bool isPermanent = false;
    bool isRecursiveDelete = false;
    bool isUserPreferences = false;
};

/// Turns entries into commands. Each key that an entry will create gets a command of its own, so that the uninstall
/// knows exactly which keys are the package's.
class RegistryCommandGenerator {
public:
    explicit RegistryCommandGenerator(const JVProperty& properties) noexcept : properties_(properties) {}

    /// Appends the commands of the missing keys, deepest first, and then the value's. Tokens are expanded in the name
    /// and the data, not in the path.
    CommandResult addEntry(const RegistryEntry& entry, CommandList& commands) const;

private:
    const JVProperty& properties_;
};
