#pragma once

#include "core/log/LogChannel.h"
#include "db/SqliteConnection.h"

#include <map>
#include <optional>

/// Column names, which are our own constants, with their values, which are always bound as parameters.
using ColumnMap = std::map<std::string_view, std::wstring>;

/// Rows with one text for each column that was asked for.
using LumRecordSet = std::vector<std::vector<std::wstring>>;

/// The SQL under one connection to felko.db. One thread uses it at a time; SQLite's file locks keep connections apart.
/// A failure is false or empty, with SQLite's code in lastResult().
class LumSqlite {
public:
    /// Without a logger, which is borrowed, nothing is logged.
    explicit LumSqlite(yova::AbstractLogger* logger = nullptr) noexcept;
    ~LumSqlite();

    /// Creates or migrates the schema, which a connection that cannot write fails to do.
    bool initWithDBPath(const std::wstring& path, bool readWrite);

    /// Drops an open transaction. A file that was made only to be read is deleted again.
    bool closeDB();

    bool beginTransaction();

    /// Waits, as a statement does, until no other connection reads or writes the file.
    bool beginExclusiveTransaction();

    /// After a failure the transaction is still open, unless SQLite has dropped it.
    bool endTransaction();
    bool rollbackTransaction();

    bool insertOrReplaceRecordWithMapIntoTable(const ColumnMap& row, std::string_view table);

    /// Despite its name it deletes the matching rows. Matching none is no failure; an empty map is one.
    bool insertRecordWithMapIntoTable(const ColumnMap& where, std::string_view table);

    /// An empty map matches every row.
    std::optional<LumRecordSet> getRecordsWithMapFromTable(const ColumnMap& where, std::string_view table,
                                                           const std::vector<std::string_view>& columns);

    int lastResult() const noexcept { return lastResult_; }

private:
    struct SchemaVersions {
        std::int64_t schema = 0;
        std::int64_t compatibility = 0;
    };

    bool acceptsForWriting(const ColumnMap& map);
    bool executeQuery(std::string_view sql, const SqlValues& values = {}, SqlRows* rows = nullptr);
    std::optional<bool> findsRow(std::string_view query, const SqlValues& values = {});
    std::optional<bool> hasTable(std::string_view name);
    bool isKnownToHoldNoRecords();

    bool prepareSchema();
    bool createLumTables();
    bool createOrUpdateLumDbSchema();
    void tryToCreateMetaTable();
    bool migrateLumDbSchema();
    std::optional<SchemaVersions> getSchemaVersions();
    std::optional<std::int64_t> getMetaNumber(std::wstring_view key);
    bool updateSchemaVersion();

    /// Keeps the last result, which tells why the transaction is given up.
    void abandonTransaction(std::string_view rollback, LogLevel level, LogFormat<std::string_view> failure);

    template <typename... Args>
    void log(LogLevel level, LogFormat<Args...> format, const Args&... args) const noexcept
    {
        if (logger_)
            LogChannel(L"Felko", L"LumSqlite").through(logger_).log(level, format, args...);
    }

    /// Runs a statement that a log line names when it fails.
    bool executeOrLog(std::string_view sql, LogLevel level, LogFormat<std::string_view> failure,
                      const SqlValues& values = {}, SqlRows* rows = nullptr);

    SqliteConnection connection_;
    yova::AbstractLogger* logger_;
    std::wstring path_;
    int lastResult_ = SQLITE_OK;
    bool fileWasAbsent_ = false;
    bool transactionEnded_ = false;
};
