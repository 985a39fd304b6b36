#pragma once

#include "db/legacy/LegacyDatabase.h"

// The rows of pdb.db: which payloads are installed, and how they relate. Writes last until the handle is closed or
// committed. An empty list comes with NotFound.

/// The relation of one payload to another.
enum class DependencyType : std::int32_t {
    Conflicts = 0,
    Upgrades = 1,
    Requires = 2, ///< Can be written, but not listed.
    Required = 3,
    Critical = 4,
    Recommended = 5,
    LoadPatch = 6,
    LoadLangPack = 7,
};

/// The older installer stores other states too; ours are these.
enum class PayloadState : std::int32_t { NotInstalled = 0, Installed = 2 };

using PayloadIds = std::vector<std::string>;

struct Payload {
    std::string id;
    std::string productFamily = {};
    std::string productName = {};
    std::string version = {};
    std::string signature = {};
    PayloadIds conflicts = {};
    PayloadIds upgrades = {};
};

/// Opening for writing also protects the folder with its access list.
LegacyResult<LegacyDbHandle> openPayloadDatabase(LegacyOpenMode mode);

/// NotFound when there is no such file; but also, as above, for a file that records only one of its two versions.
LegacyResult<LegacyDbHandle> openExistingPayloadDatabase(LegacyOpenMode mode);

/// Replaces a payload with the same id. It is not installed afterwards.
LegacyDbStatus addPayload(const LegacyDbHandle& handle, const Payload& payload);

/// Also the payloads that it upgraded.
LegacyDbStatus removePayload(const LegacyDbHandle& handle, const std::string& id);

/// NotInstalled, with NotFound, for a payload that is not registered.
LegacyResult<PayloadState> getPayloadInstallState(const LegacyDbHandle& handle, const std::string& id);

/// Installing gives Conflict while a conflicting payload is registered, and records who upgrades whom.
LegacyDbStatus setPayloadInstallState(const LegacyDbHandle& handle, const std::string& id, PayloadState state);

/// Constraint when the first payload is not registered. The target need not be.
LegacyDbStatus addPayloadDependency(const LegacyDbHandle& handle, const std::string& id, DependencyType type,
                                    const std::string& targetId);

/// Without a target, all of that type.
LegacyDbStatus removePayloadDependencies(const LegacyDbHandle& handle, const std::string& id, DependencyType type,
                                         const std::optional<std::string>& targetId);

/// The payloads that this one has the relation to, and those that have it to this one.
LegacyResult<PayloadIds> getPayloadDependencies(const LegacyDbHandle& handle, const std::string& id,
                                                DependencyType type);
LegacyResult<PayloadIds> getPayloadDependants(const LegacyDbHandle& handle, const std::string& targetId,
                                              DependencyType type);
