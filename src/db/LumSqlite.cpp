#include "db/LumSqlite.h"

#include "core/sync/Clock.h"
#include "core/text/Strings.h"
#include "db/DatabaseFiles.h"
#include "db/LumSchema.h"
#include "platform/fs/FileUtils.h"

#include <algorithm>

using enum LogLevel;

namespace {

constexpr auto kBusyTimeout = 1000ms;
constexpr int kBusyAttempts = 6;
constexpr auto kClosePause = 500ms;

// Immediate, so that a busy write lock is waited for at the start. A deferred transaction that has read is told BUSY at
// its first write at once, without waiting, and for as long as it holds its read lock.
constexpr std::string_view kBegin = R"(BEGIN IMMEDIATE TRANSACTION "FelkoDLL-transaction")";
constexpr std::string_view kBeginExclusive = R"(BEGIN EXCLUSIVE TRANSACTION "FelkoDLL-transaction")";
constexpr std::string_view kEnd = R"(END TRANSACTION "FelkoDLL-transaction")";
constexpr std::string_view kRollback = R"(ROLLBACK TRANSACTION "FelkoDLL-transaction")";

SqlValues valuesOf(const ColumnMap& map)
{
    SqlValues values;
    for (const auto& [column, value] : map)
        values.emplace_back(toUTF8String(value));
    return values;
}

std::string buildInsertOrReplaceQuery(const ColumnMap& row, std::string_view table)
{
    std::vector<std::string_view> columns;
    for (const auto& [column, value] : row)
        columns.push_back(column);
    return "INSERT OR REPLACE INTO " + std::string(table) + "( " + sqlList(columns) + " ) VALUES ( " +
           sqlPlaceholders(row.size()) + " )";
}

std::string buildWhereClause(const ColumnMap& where)
{
    std::string clause;
    for (const auto& [column, value] : where)
        clause.append(clause.empty() ? " WHERE " : " AND ").append(column).append(" == ?");
    return clause;
}

} // namespace

LumSqlite::LumSqlite(yova::AbstractLogger* logger) noexcept : connection_(kBusyTimeout), logger_(logger) {}

LumSqlite::~LumSqlite()
{
    try {
        closeDB();
    } catch (const std::bad_alloc&) {
        // The connection closes itself; at worst an empty file stays.
    }
}

bool LumSqlite::initWithDBPath(const std::wstring& path, bool readWrite)
{
    path_ = path;
    fileWasAbsent_ = !FileUtils::PathExists(path);
    lastResult_ = connection_.open(path, readWrite);
    if (lastResult_ != SQLITE_OK) {
        log(Error, L"Error unable to open Sqlite Data base from the path: %s", path);
        return false;
    }
    log(Error, L"Success sqlite3_open from the path: %s", path);

    if (!prepareSchema()) {
        log(Error, L"Could not createOrUpdateLumDbSchema.");
        return false;
    }
    log(Info, L"Lum Database is Up To Date");
    return true;
}

bool LumSqlite::closeDB()
{
    if (!connection_.isOpen())
        return true;
    rollbackTransaction();

    // Another connection may have filled the file that this one made.
    const bool isUnwanted = fileWasAbsent_ && !transactionEnded_ && isKnownToHoldNoRecords();

    lastResult_ = connection_.close();
    for (int attempt = 1; lastResult_ == SQLITE_BUSY && attempt < kBusyAttempts; ++attempt) {
        Clock::current().pause(kClosePause);
        lastResult_ = connection_.close();
    }
    log(Info, L"LumSqlite closeDB status %d", lastResult_);
    if (lastResult_ != SQLITE_OK) {
        log(Error, L"Failed to close LumSqlite DB");
        return false;
    }

    if (isUnwanted && !FileUtils::DeleteFileAtPath(path_, false))
        log(Error, L"Failed to delete empty file Path '%s'", path_);
    return true;
}

bool LumSqlite::beginTransaction()
{
    return executeOrLog(kBegin, Fatal, L"ERROR Faild to beginTransction %hs");
}

bool LumSqlite::beginExclusiveTransaction()
{
    return executeOrLog(kBeginExclusive, Error, L"ERROR Failed to lock the database for writing %hs");
}

bool LumSqlite::endTransaction()
{
    if (!executeOrLog(kEnd, Fatal, L"ERROR Faild to endTransaction %hs"))
        return false;
    flushFileWriteThrough(path_);
    transactionEnded_ = true;
    return true;
}

bool LumSqlite::rollbackTransaction()
{
    return !connection_.inTransaction() || executeQuery(kRollback);
}

bool LumSqlite::insertOrReplaceRecordWithMapIntoTable(const ColumnMap& row, std::string_view table)
{
    return acceptsForWriting(row) && executeOrLog(buildInsertOrReplaceQuery(row, table), Error,
                                                  L"ERROR Failed to execute insert query <%hs>", valuesOf(row));
}

bool LumSqlite::insertRecordWithMapIntoTable(const ColumnMap& where, std::string_view table)
{
    return acceptsForWriting(where) &&
           executeOrLog("DELETE FROM " + std::string(table) + buildWhereClause(where), Error,
                        L"ERROR Failed to execute insert query %hs", valuesOf(where));
}

std::optional<LumRecordSet> LumSqlite::getRecordsWithMapFromTable(const ColumnMap& where, std::string_view table,
                                                                  const std::vector<std::string_view>& columns)
{
    const std::string selected = columns.empty() ? "*" : sqlList(columns);
    SqlRows rows;
    if (!executeOrLog("SELECT " + selected + " FROM " + std::string(table) + buildWhereClause(where), Error,
                      L"ERROR Failed to execute insert query : %hs", valuesOf(where), &rows))
        return std::nullopt;

    LumRecordSet records;
    for (const SqlRow& row : rows) {
        auto& record = records.emplace_back(columns.size());
        for (std::size_t column = 0; column < record.size(); ++column)
            record[column] = fromUTF8String(row[column]);
    }
    return records;
}

bool LumSqlite::acceptsForWriting(const ColumnMap& map)
{
    if (!map.empty())
        return true;
    log(Error, L"ERROR insertRecordWithMapIntoTable invalid params: map size is less than zero");
    lastResult_ = SQLITE_MISUSE;
    return false;
}

bool LumSqlite::executeQuery(std::string_view sql, const SqlValues& values, SqlRows* rows)
{
    if (!connection_.isOpen()) {
        log(Warn, L"LumSqlite not initialized. Not executing the SQL Query");
        lastResult_ = SQLITE_MISUSE;
        return false;
    }

    lastResult_ = connection_.runWhileBusy(kBusyAttempts, sql, values, rows);

    if (lastResult_ != SQLITE_OK)
        log(Error, L"error : %hs", connection_.errorMessage());
    return lastResult_ == SQLITE_OK;
}

bool LumSqlite::executeOrLog(std::string_view sql, LogLevel level, LogFormat<std::string_view> failure,
                             const SqlValues& values, SqlRows* rows)
{
    if (executeQuery(sql, values, rows))
        return true;
    log(level, failure, sql);
    return false;
}

std::optional<bool> LumSqlite::findsRow(std::string_view query, const SqlValues& values)
{
    SqlRows rows;
    if (!executeQuery(std::string(query) + " LIMIT 1", values, &rows))
        return std::nullopt;
    return !rows.empty();
}

std::optional<bool> LumSqlite::hasTable(std::string_view name)
{
    return findsRow("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
                    {std::string(name)});
}

bool LumSqlite::isKnownToHoldNoRecords()
{
    return std::ranges::all_of(LumSchema::kDataTables, [this](std::string_view table) {
        const std::optional<bool> exists = hasTable(table);
        return exists && (!*exists || findsRow("SELECT 1 FROM " + std::string(table)) == false);
    });
}
