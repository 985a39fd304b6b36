#include "db/LumSqlite.h"

#include "core/text/StringUtils.h"
#include "db/LumSchema.h"

#include <algorithm>

using enum LogLevel;

namespace {

constexpr std::string_view kBeginCreation = R"(BEGIN TRANSACTION "CREATE DB")";
constexpr std::string_view kEndCreation = R"(END TRANSACTION "CREATE DB")";
constexpr std::string_view kRollbackCreation = R"(ROLLBACK TRANSACTION "CREATE DB")";

constexpr std::int64_t kUnknownVersion = 0;

} // namespace

bool LumSqlite::prepareSchema()
{
    const std::optional<bool> hasObjects = findsRow("SELECT 1 FROM sqlite_master");
    return hasObjects && (*hasObjects ? createOrUpdateLumDbSchema() : createLumTables());
}

bool LumSqlite::createLumTables()
{
    if (!executeOrLog(kBeginCreation, Fatal, L"ERROR Failed to begin transaction %hs"))
        return false;

    const auto execute = [this](const std::string& statement) { return executeQuery(statement); };
    if (std::ranges::all_of(LumSchema::createAllTables(), execute) && updateSchemaVersion() &&
        executeOrLog(kEndCreation, Fatal, L"ERROR Failed to END transaction %hs")) {
        log(Info, L"successfully created the Lum table schemas");
        return true;
    }
    abandonTransaction(kRollbackCreation, Fatal, L"ERROR Failed to ROLEBACK transaction %hs");
    return false;
}

bool LumSqlite::createOrUpdateLumDbSchema()
{
    const std::optional<SchemaVersions> versions = getSchemaVersions();
    if (!versions) {
        log(Error, L"Failed to get the database schema version");
        return false;
    }

    // A newer schema tells, by its compatibility version, whether we can still use it.
    if (versions->schema > LumSchema::kVersion && versions->compatibility > LumSchema::kVersion) {
        lastResult_ = SQLITE_ERROR;
        return false;
    }
    if (versions->schema >= LumSchema::kVersion) {
        log(Info, L"Lum DB Schema is up to date. Current schema version is %d", versions->schema);
        return true;
    }

    if (versions->schema == kUnknownVersion)
        tryToCreateMetaTable();
    if (!migrateLumDbSchema())
        return false;
    log(Info, L"SUCCESS Created Tables");
    return true;
}

/// It may be there already. If it is missing afterwards, the migration fails to write the versions.
void LumSqlite::tryToCreateMetaTable()
{
    if (!executeOrLog(kBeginCreation, Error, L"ERROR Faild to begin transaction %hs"))
        return;
    if (!executeQuery(LumSchema::createMetaTable()) ||
        !executeOrLog(kEndCreation, Error, L"ERROR Faild to END transaction %hs"))
        abandonTransaction(kRollbackCreation, Error, L"ERROR Faild to ROLEBACK transaction %hs");
}

bool LumSqlite::migrateLumDbSchema()
{
    if (!executeOrLog("BEGIN TRANSACTION ", Error, L"ERROR Failed to begin transaction %hs"))
        return false;

    bool migrated = std::ranges::all_of(LumSchema::migrateFromVersion1(), [this](const std::string& statement) {
        return executeOrLog(statement, Error, L"ERROR Faild to execute %hs");
    });
    if (migrated && !updateSchemaVersion()) {
        log(Error, L"ERROR Faild to update current version");
        migrated = false;
    }
    if (migrated && executeOrLog("END TRANSACTION ", Error, L"ERROR Faild to END transaction %hs"))
        return true;

    abandonTransaction("ROLLBACK TRANSACTION ", Error, L"ERROR Faild to ROLLBACK transaction %hs");
    return false;
}

void LumSqlite::abandonTransaction(std::string_view rollback, LogLevel level, LogFormat<std::string_view> failure)
{
    const int cause = lastResult_;
    executeOrLog(rollback, level, failure);
    lastResult_ = cause;
}

std::optional<LumSqlite::SchemaVersions> LumSqlite::getSchemaVersions()
{
    const std::optional<bool> hasVersions = hasTable(LumSchema::kMeta);
    if (!hasVersions)
        return std::nullopt;
    if (!*hasVersions) {
        log(Info, L"Could not get LumDb SchemaVersion from current lum db, so tring to update the schema");
        return SchemaVersions{kUnknownVersion, kUnknownVersion};
    }

    const auto schema = getMetaNumber(LumSchema::kVersionKey);
    const auto compatibility = schema ? getMetaNumber(LumSchema::kCompatibilityVersionKey) : std::nullopt;
    if (!compatibility)
        return std::nullopt;
    return SchemaVersions{*schema, *compatibility};
}

std::optional<std::int64_t> LumSqlite::getMetaNumber(std::wstring_view key)
{
    const auto rows =
        getRecordsWithMapFromTable({{LumSchema::kKey, std::wstring(key)}}, LumSchema::kMeta, {LumSchema::kValue});
    if (!rows) {
        log(Error, L"Error get %s  from the lum_meta table", key);
        return std::nullopt;
    }
    return rows->empty() ? kUnknownVersion : StringUtils::DecimalToNumber(rows->back().front());
}

bool LumSqlite::updateSchemaVersion()
{
    const auto write = [this](std::wstring_view key, std::int64_t version) {
        return insertOrReplaceRecordWithMapIntoTable(
            {{LumSchema::kKey, std::wstring(key)}, {LumSchema::kValue, std::to_wstring(version)}}, LumSchema::kMeta);
    };
    return write(LumSchema::kVersionKey, LumSchema::kVersion) &&
           write(LumSchema::kCompatibilityVersionKey, LumSchema::kCompatibilityVersion);
}
