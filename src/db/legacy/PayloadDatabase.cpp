#include "db/legacy/PayloadDatabase.h"

#include "core/Enums.h"
#include "core/sync/Clock.h"
#include "db/DatabaseFiles.h"
#include "db/legacy/LegacyFiles.h"

using enum LegacyDbStatus;

namespace {

bool isKnown(DependencyType type)
{
    return type >= DependencyType::Conflicts && type <= DependencyType::LoadLangPack;
}

LegacyResult<PayloadIds> listRelated(const LegacyDbHandle& handle, std::string_view query, const std::string& id,
                                     DependencyType type)
{
    if (!handle || !isKnown(type) || type == DependencyType::Requires)
        return {BadArgument};
    return handle->queryList(query, {id, toUnderlying(type)});
}

LegacyDbStatus writeState(const LegacyDbHandle& handle, const std::string& id, PayloadState state)
{
    const auto now = static_cast<std::int32_t>(std::chrono::system_clock::to_time_t(Clock::current().wallTime()));
    return handle->execStatement("UPDATE payloads SET installState = ?, installTime = ? WHERE PayloadID = ?",
                                 {toUnderlying(state), now, id});
}

/// Those of the listed payloads that have a row, whatever their state. None is no failure.
LegacyResult<PayloadIds> registeredAmong(const LegacyDbHandle& handle, const LegacyResult<PayloadIds>& listed)
{
    if (isFailure(listed.status))
        return {listed.status};

    PayloadIds registered;
    for (const std::string& id : listed.value) {
        const LegacyDbStatus status = getPayloadInstallState(handle, id).status;
        if (isFailure(status))
            return {status};
        if (status == Success)
            registered.push_back(id);
    }
    return {Success, std::move(registered)};
}

LegacyDbStatus checkForConflicts(const LegacyDbHandle& handle, const std::string& id)
{
    for (const auto list : {getPayloadDependants, getPayloadDependencies}) {
        const auto conflicting = registeredAmong(handle, list(handle, id, DependencyType::Conflicts));
        if (!conflicting.ok())
            return conflicting.status;
        if (!conflicting.value.empty())
            return Conflict;
    }
    return Success;
}

LegacyDbStatus recordUpgrades(const LegacyDbHandle& handle, const std::string& id)
{
    constexpr std::string_view kRecord =
        "INSERT OR REPLACE INTO upgraded_payloads (payloadIDOriginal, payloadIDUpgraded) VALUES (?, ?)";

    const auto upgraders = registeredAmong(handle, getPayloadDependants(handle, id, DependencyType::Upgrades));
    LegacyDbStatus status = upgraders.status;
    if (!upgraders.value.empty())
        status = handle->execStatement(kRecord, {id, upgraders.value.front()});
    if (status != Success)
        return status;

    const auto originals = registeredAmong(handle, getPayloadDependencies(handle, id, DependencyType::Upgrades));
    if (!originals.ok())
        return originals.status;
    return forEachUntilFailure(originals.value, [&](const std::string& original) {
        return handle->execStatement(kRecord, {original, id});
    });
}

} // namespace

LegacyResult<LegacyDbHandle> openPayloadDatabase(LegacyOpenMode mode)
{
    return openSharedDatabase(kPayloadDatabaseName, mode, kPayloadSchema,
                              mode == LegacyOpenMode::ReadWrite ? FolderProtection::Set : FolderProtection::Left);
}

LegacyResult<LegacyDbHandle> openExistingPayloadDatabase(LegacyOpenMode mode)
{
    if (isSharedDatabaseMissing(kPayloadDatabaseName))
        return {NotFound};
    return openPayloadDatabase(mode);
}

LegacyDbStatus addPayload(const LegacyDbHandle& handle, const Payload& payload)
{
    if (!handle)
        return BadArgument;

    LegacyDbStatus status = handle->execStatement(
        "INSERT OR REPLACE INTO payloads (payloadID, productFamily, productName, version, signature) "
        "VALUES (?, ?, ?, ?, ?)",
        {payload.id, payload.productFamily, payload.productName, payload.version, payload.signature});
    if (status != Success)
        return status;
    status = writeState(handle, payload.id, PayloadState::NotInstalled);
    if (status != Success && status != Constraint)
        return status;

    const auto relate = [&](DependencyType type, const PayloadIds& targets) {
        return forEachUntilFailure(
            targets, [&](const std::string& target) { return addPayloadDependency(handle, payload.id, type, target); });
    };
    status = relate(DependencyType::Conflicts, payload.conflicts);
    return status == Success ? relate(DependencyType::Upgrades, payload.upgrades) : status;
}

LegacyDbStatus removePayload(const LegacyDbHandle& handle, const std::string& id)
{
    if (!handle)
        return BadArgument;

    auto removed =
        handle->queryList("SELECT payloadIDOriginal FROM upgraded_payloads WHERE payloadIDUpgraded = ?", {id});
    if (isFailure(removed.status))
        return removed.status;
    removed.value.push_back(id);
    return forEachUntilFailure(removed.value, [&](const std::string& payload) {
        return handle->execStatement("DELETE FROM payloads WHERE payloadID = ?", {payload});
    });
}

LegacyResult<PayloadState> getPayloadInstallState(const LegacyDbHandle& handle, const std::string& id)
{
    if (!handle)
        return {BadArgument};
    const auto [status, text] = handle->queryValue("SELECT installState FROM payloads WHERE payloadID = ?", {id});
    return {status, static_cast<PayloadState>(legacyNumber(text))};
}

LegacyDbStatus setPayloadInstallState(const LegacyDbHandle& handle, const std::string& id, PayloadState state)
{
    if (!handle || (state != PayloadState::NotInstalled && state != PayloadState::Installed))
        return BadArgument;

    if (state == PayloadState::Installed) {
        for (const auto step : {checkForConflicts, recordUpgrades}) {
            if (const LegacyDbStatus status = step(handle, id); status != Success)
                return status;
        }
    }
    return writeState(handle, id, state);
}

LegacyDbStatus addPayloadDependency(const LegacyDbHandle& handle, const std::string& id, DependencyType type,
                                    const std::string& targetId)
{
    if (!handle || !isKnown(type))
        return BadArgument;
    return handle->execStatement("INSERT OR REPLACE INTO dependencies (payloadID, payloadIDb, type) VALUES (?, ?, ?)",
                                 {id, targetId, toUnderlying(type)});
}

LegacyDbStatus removePayloadDependencies(const LegacyDbHandle& handle, const std::string& id, DependencyType type,
                                         const std::optional<std::string>& targetId)
{
    if (!handle)
        return BadArgument;
    const std::string allOfType = "DELETE FROM dependencies WHERE payloadID = ? AND type = ?";
    return targetId ? handle->execStatement(allOfType + " AND payloadIDb = ?", {id, toUnderlying(type), *targetId})
                    : handle->execStatement(allOfType, {id, toUnderlying(type)});
}

LegacyResult<PayloadIds> getPayloadDependencies(const LegacyDbHandle& handle, const std::string& id,
                                                DependencyType type)
{
    return listRelated(handle, "SELECT payloadIDb FROM dependencies WHERE payloadID = ? AND type = ?", id, type);
}

LegacyResult<PayloadIds> getPayloadDependants(const LegacyDbHandle& handle, const std::string& targetId,
                                              DependencyType type)
{
    return listRelated(handle, "SELECT payloadID FROM dependencies WHERE payloadIDb = ? AND type = ?", targetId, type);
}
