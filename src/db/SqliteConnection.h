#pragma once

#include "core/Handles.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

/// A bound parameter. Texts are UTF-8.
using SqlValue = std::variant<std::string, std::int64_t>;
using SqlValues = std::vector<SqlValue>;

/// Every column as text; NULL reads as an empty one.
using SqlRow = std::vector<std::string>;
using SqlRows = std::vector<SqlRow>;

/// Owns an SQLite connection, and answers in SQLite's result codes. One thread uses it at a time.
class SqliteConnection {
public:
    /// A statement waits that long for a database that another connection holds.
    explicit SqliteConnection(std::chrono::milliseconds busyTimeout) noexcept : busyTimeout_(busyTimeout) {}
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    /// Writing includes creating the file. After a failure the connection is not open.
    int open(const std::wstring& path, bool readWrite);

    /// Rolls an open transaction back. After a failure the connection is still open.
    int close() noexcept;

    bool isOpen() const noexcept { return static_cast<bool>(database_); }
    bool inTransaction() const noexcept { return isOpen() && !sqlite3_get_autocommit(database_.get()); }

    /// Runs one statement to its end, with the values in the places of its "?". SQLITE_OK when it got there; only then
    /// are `rows` replaced.
    int run(std::string_view sql, const SqlValues& values = {}, SqlRows* rows = nullptr);

    /// run(), up to `attempts` times while the database is busy. Each run waits up to the busy time-out for the other
    /// connection; where that wait could deadlock two writers, SQLite answers SQLITE_BUSY at once instead, and the next
    /// run comes after a pause as long.
    int runWhileBusy(int attempts, std::string_view sql, const SqlValues& values = {}, SqlRows* rows = nullptr);

    /// Of the last statement.
    std::string errorMessage() const;

private:
    static int waitWhileBusy(void* connection, int earlierWaits) noexcept;

    std::chrono::milliseconds busyTimeout_;
    int busyWaits_ = 0;
    UniqueResource<sqlite3*, sqlite3_close_v2> database_;
};

/// "a, b, c"
template <typename Items>
std::string sqlList(const Items& items, std::string_view separator = ", ")
{
    std::string list;
    for (const auto& item : items)
        list.append(list.empty() ? "" : separator).append(item);
    return list;
}

/// "?, ?, ?"
std::string sqlPlaceholders(std::size_t count);

/// For a name that was read from a database.
std::string sqlQuotedName(std::string_view name);
