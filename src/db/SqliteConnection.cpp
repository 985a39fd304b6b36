#include "db/SqliteConnection.h"

#include "core/sync/Clock.h"
#include "core/text/Strings.h"

namespace {

using Statement = UniqueResource<sqlite3_stmt*, sqlite3_finalize>;

constexpr auto kBusyPause = 20ms;

int bindValue(const Statement& statement, int position, const SqlValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return sqlite3_bind_text64(statement.get(), position, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
    return sqlite3_bind_int64(statement.get(), position, std::get<std::int64_t>(value));
}

SqlRow currentRow(const Statement& statement)
{
    SqlRow row(sqlite3_column_count(statement.get()));
    for (int column = 0; std::cmp_less(column, row.size()); ++column) {
        if (const unsigned char* text = sqlite3_column_text(statement.get(), column))
            row[column].assign(text, text + sqlite3_column_bytes(statement.get(), column));
    }
    return row;
}

} // namespace

int SqliteConnection::open(const std::wstring& path, bool readWrite)
{
    // For an empty name SQLite would open a temporary database, in which every write succeeds and is lost.
    const std::string name = toUTF8String(path);
    if (name.empty())
        return SQLITE_CANTOPEN;

    const int flags = readWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    const int result = sqlite3_open_v2(name.c_str(), database_.put(), flags, nullptr);
    if (result == SQLITE_OK)
        sqlite3_busy_handler(database_.get(), waitWhileBusy, this);
    else
        database_.reset();
    return result;
}

int SqliteConnection::close() noexcept
{
    const int result = sqlite3_close(database_.get());
    if (result == SQLITE_OK)
        static_cast<void>(database_.release());
    return result;
}

int SqliteConnection::run(std::string_view sql, const SqlValues& values, SqlRows* rows)
{
    busyWaits_ = 0;
    Statement statement;
    int result =
        sqlite3_prepare_v2(database_.get(), sql.data(), static_cast<int>(sql.size()), statement.put(), nullptr);
    for (int index = 0; result == SQLITE_OK && std::cmp_less(index, values.size()); ++index)
        result = bindValue(statement, index + 1, values[index]);
    if (result != SQLITE_OK)
        return result;

    SqlRows found;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW)
        found.push_back(currentRow(statement));
    if (result != SQLITE_DONE)
        return result;
    if (rows)
        *rows = std::move(found);
    return SQLITE_OK;
}

int SqliteConnection::runWhileBusy(int attempts, std::string_view sql, const SqlValues& values, SqlRows* rows)
{
    for (int attempt = 1;; ++attempt) {
        const int result = run(sql, values, rows);
        if (result != SQLITE_BUSY || attempt >= attempts)
            return result;
        if (busyWaits_ == 0)
            Clock::current().pause(busyTimeout_);
    }
}

std::string SqliteConnection::errorMessage() const
{
    return sqlite3_errmsg(database_.get());
}

int SqliteConnection::waitWhileBusy(void* connection, int earlierWaits) noexcept
{
    auto& self = *static_cast<SqliteConnection*>(connection);
    if (earlierWaits * kBusyPause >= self.busyTimeout_)
        return false;
    ++self.busyWaits_;
    Clock::current().pause(kBusyPause);
    return true;
}

std::string sqlPlaceholders(std::size_t count)
{
    return sqlList(std::vector<std::string_view>(count, "?"));
}

std::string sqlQuotedName(std::string_view name)
{
    std::string quoted = "\"";
    for (const char character : name)
        quoted.append(character == '"' ? 2 : 1, character);
    return quoted + '"';
}
