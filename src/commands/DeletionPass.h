#pragma once

#include "commands/AssetEntry.h"
#include "commands/JVCommand.h"
#include "commands/files/ProtectedPaths.h"
#include "commands/registry/RegistryKey.h"
#include "core/JVProperty.h"

#include <vector>

/// Deletions that wait for the end of a manifest, since nothing can go before what is in it has gone.
class DeletionPass {
public:
    DeletionPass(const JVProperty& properties, const ProtectedPaths& protectedPaths) noexcept
        : properties_(properties), protectedPaths_(protectedPaths)
    {
    }

    /// Expands the target and brings it to its standard form. One that is not absolute is dropped, and so is a second
    /// entry for the same target; an absolute one that has no standard form is refused.
    CommandResult addPath(AssetEntry entry);

    void addKey(RegistryKey key, CommandFlags flags);

    /// The keys, then the paths, each deepest first. Every folder above a path is deleted too if that leaves it empty.
    /// What is missing, protected, or a preference that the client keeps gets no command.
    void generateDeleteCommands(CommandList& commands);

private:
    struct KeyDeletion {
        RegistryKey key;
        CommandFlags flags;
    };

    void deleteKeys(CommandList& commands);
    void deletePaths(CommandList& commands);
    void addAncestors();

    const JVProperty& properties_;
    const ProtectedPaths& protectedPaths_;
    AssetSet paths_;
    std::vector<KeyDeletion> keys_;
};
