#pragma once

#include "db/SqliteConnection.h"
#include "db/legacy/LegacyDbStatus.h"
#include "db/legacy/LegacySchemas.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// What a statement waits for a database that another connection holds.
inline constexpr std::chrono::milliseconds kLegacyBusyTimeout{2000};

/// A connection to one of the older installer's databases, which that installer may have open too. The first INSERT,
/// UPDATE or DELETE begins a transaction; destruction drops one that is still open. One thread uses it at a time, and
/// nothing here logs. Texts in the database are UTF-8.
class LegacyDatabase {
public:
    LegacyDatabase() noexcept;

    /// Creates a missing folder, and brings the database up to the schema if one is given.
    LegacyDbStatus open(const std::wstring& folder, std::wstring_view fileName, LegacyOpenMode mode,
                        const LegacySchema* schema);

    /// Commits first, and closes even when that fails.
    LegacyDbStatus close();

    LegacyDbStatus commit();
    LegacyDbStatus rollback();

    LegacyDbStatus execStatement(std::string_view sql, const SqlValues& values = {});

    /// These give NotFound for no row: all the rows, the first column of each, and the first column of the first.
    LegacyResult<SqlRows> queryRows(std::string_view sql, const SqlValues& values = {});
    LegacyResult<std::vector<std::string>> queryList(std::string_view sql, const SqlValues& values = {});
    LegacyResult<std::string> queryValue(std::string_view sql, const SqlValues& values = {});

    /// All of the step or nothing. Steps count from 1.
    LegacyDbStatus applySchemaStep(const LegacySchema& schema, std::int64_t step);

private:
    LegacyDbStatus run(std::string_view sql, const SqlValues& values = {}, SqlRows* rows = nullptr);
    LegacyDbStatus updateSchema(const LegacySchema& schema);

    SqliteConnection connection_;
    std::wstring path_;
};

/// Null after a failed open, which every operation answers with BadArgument.
using LegacyDbHandle = std::unique_ptr<LegacyDatabase>;

LegacyResult<LegacyDbHandle> openLegacyDatabase(const std::wstring& folder, std::wstring_view fileName,
                                                LegacyOpenMode mode, const LegacySchema* schema);

enum class FolderProtection { Left, Set };

/// A database in the folder that both installers share. The folder's access list is set only after a successful open.
LegacyResult<LegacyDbHandle> openSharedDatabase(std::wstring_view fileName, LegacyOpenMode mode,
                                                const LegacySchema& schema, FolderProtection protection);

/// Commits, and leaves the handle null.
LegacyDbStatus closeLegacyDatabase(LegacyDbHandle& handle);

LegacyDbStatus mapSqliteResult(int sqliteResult) noexcept;

/// The number at the start of a stored text, or 0.
std::int64_t legacyNumber(const std::string& text);
