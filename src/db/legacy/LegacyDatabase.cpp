#include "db/legacy/LegacyDatabase.h"

#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "db/DatabaseFiles.h"
#include "db/legacy/LegacyFiles.h"
#include "platform/fs/FileUtils.h"

using enum LegacyDbStatus;

namespace {

bool changesRows(std::string_view sql)
{
    return sql.starts_with("INSERT ") || sql.starts_with("UPDATE ") || sql.starts_with("DELETE ");
}

} // namespace

LegacyDatabase::LegacyDatabase() noexcept : connection_(kLegacyBusyTimeout) {}

LegacyDbStatus LegacyDatabase::open(const std::wstring& folder, std::wstring_view fileName, LegacyOpenMode mode,
                                    const LegacySchema* schema)
{
    const std::optional<std::wstring> path = composeLegacyPath(folder, fileName);
    if (!path)
        return BadArgument;
    if (FileUtils::IsDirectory(*path))
        return Failure;
    if (const LegacyDbStatus created = createFolderChain(folder); created != Success)
        return created;

    path_ = *path;
    LegacyDbStatus status = mapSqliteResult(connection_.open(path_, mode == LegacyOpenMode::ReadWrite));
    if (status == Success && schema)
        status = updateSchema(*schema);
    if (status != Success)
        connection_.close();
    return status;
}

LegacyDbStatus LegacyDatabase::updateSchema(const LegacySchema& schema)
{
    std::int64_t version = schema.assumedVersion;
    std::int64_t compatibility = schema.assumedVersion;
    const auto read = [this](const std::string& key, std::int64_t& number) {
        const auto text = queryValue("SELECT value FROM vusk_meta WHERE key = ?", {key});
        if (text.ok())
            number = legacyNumber(text.value);
        return text.status;
    };
    LegacyDbStatus lastRead = read("schema_version", version);
    if (lastRead == Success)
        lastRead = read("schema_compatibility_version", compatibility);

    // A missing table reads as Other. Of a busy or damaged file the version is not missing but unknown.
    if (isFailure(lastRead) && lastRead != Other)
        return lastRead;
    if (compatibility > schema.targetVersion())
        return SchemaTooNew;
    if (version >= schema.targetVersion())
        return lastRead;

    // A database that has its tables but no versions fails its first step, and is used as it is.
    if (applySchemaStep(schema, ++version) != Success)
        return Success;
    LegacyDbStatus status = Success;
    while (status == Success && version < schema.targetVersion())
        status = applySchemaStep(schema, ++version);
    return status;
}

LegacyDbStatus LegacyDatabase::applySchemaStep(const LegacySchema& schema, std::int64_t step)
{
    if (step < 1)
        return BadArgument;
    if (step > schema.targetVersion())
        return NoSuchStep;

    run("BEGIN");
    for (const std::string_view statement : schema.steps[step - 1]) {
        if (execStatement(statement) != Success) {
            rollback();
            return Failure;
        }
    }
    return run("COMMIT");
}

LegacyDbStatus LegacyDatabase::close()
{
    const LegacyDbStatus committed = commit();
    const LegacyDbStatus closed = mapSqliteResult(connection_.close());
    return committed != Success ? committed : closed;
}

LegacyDbStatus LegacyDatabase::commit()
{
    const LegacyDbStatus status = connection_.inTransaction() ? run("COMMIT") : Success;
    if (status == Success && connection_.isOpen())
        flushFileWriteThrough(path_);
    return status;
}

LegacyDbStatus LegacyDatabase::rollback()
{
    return connection_.inTransaction() ? run("ROLLBACK") : Success;
}

LegacyDbStatus LegacyDatabase::execStatement(std::string_view sql, const SqlValues& values)
{
    const LegacyDbStatus begun = changesRows(sql) && !connection_.inTransaction() ? run("BEGIN") : Success;
    return begun == Success ? run(sql, values) : begun;
}

LegacyResult<SqlRows> LegacyDatabase::queryRows(std::string_view sql, const SqlValues& values)
{
    SqlRows rows;
    const LegacyDbStatus status = run(sql, values, &rows);
    return {status == Success && rows.empty() ? NotFound : status, std::move(rows)};
}

LegacyResult<std::vector<std::string>> LegacyDatabase::queryList(std::string_view sql, const SqlValues& values)
{
    auto [status, rows] = queryRows(sql, values);
    std::vector<std::string> list;
    list.reserve(rows.size());
    for (SqlRow& row : rows)
        list.push_back(std::move(row.front()));
    return {status, std::move(list)};
}

LegacyResult<std::string> LegacyDatabase::queryValue(std::string_view sql, const SqlValues& values)
{
    const auto [status, list] = queryList(sql, values);
    return {status, list.empty() ? "" : list.front()};
}

LegacyDbStatus LegacyDatabase::run(std::string_view sql, const SqlValues& values, SqlRows* rows)
{
    if (!connection_.isOpen())
        return rows ? NotFound : Failure;
    return mapSqliteResult(connection_.run(sql, values, rows));
}

LegacyResult<LegacyDbHandle> openLegacyDatabase(const std::wstring& folder, std::wstring_view fileName,
                                                LegacyOpenMode mode, const LegacySchema* schema)
{
    auto database = std::make_unique<LegacyDatabase>();
    const LegacyDbStatus status = database->open(folder, fileName, mode, schema);
    return {status, status == Success ? std::move(database) : nullptr};
}

LegacyResult<LegacyDbHandle> openSharedDatabase(std::wstring_view fileName, LegacyOpenMode mode,
                                                const LegacySchema& schema, FolderProtection protection)
{
    const std::optional<std::wstring> folder = databaseFolder();
    if (!folder || !composeLegacyPath(*folder, fileName))
        return {Failure};

    LegacyResult<LegacyDbHandle> opened = openLegacyDatabase(*folder, fileName, mode, &schema);
    if (opened.ok() && protection == FolderProtection::Set)
        setLegacyDatabaseAcl(*folder);
    return opened;
}

LegacyDbStatus closeLegacyDatabase(LegacyDbHandle& handle)
{
    const LegacyDbHandle database = std::move(handle);
    return database ? database->close() : BadArgument;
}

LegacyDbStatus mapSqliteResult(int sqliteResult) noexcept
{
    switch (sqliteResult) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return Success;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
        return AccessDenied;
    case SQLITE_BUSY:
        return Busy;
    case SQLITE_NOMEM:
        return OutOfMemory;
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_NOTADB:
        return InputOutput;
    case SQLITE_NOTFOUND:
    case SQLITE_EMPTY:
        return NotFound;
    case SQLITE_CONSTRAINT:
        return Constraint;
    default:
        return Other;
    }
}

std::int64_t legacyNumber(const std::string& text)
{
    return StringUtils::DecimalToNumber(fromUTF8String(text));
}
