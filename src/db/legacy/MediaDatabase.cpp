#include "db/legacy/MediaDatabase.h"

#include "db/DatabaseFiles.h"
#include "db/legacy/PayloadDatabase.h"
#include "platform/fs/FileUtils.h"

#include <algorithm>
#include <set>

using enum LegacyDbStatus;

namespace {

constexpr double kComplete = 100;

// Every media database has them from its start. SQLite knows a table by its name in any letter case, and so may the
// program that made the file.
constexpr std::string_view kCountFirstTables =
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name COLLATE NOCASE IN "
    "('Suites', 'SuitePayloads', 'Payloads', 'Branding', 'PayloadData', 'DependencyData', 'EULA_Files')";
constexpr std::int64_t kFirstTableCount = 7;

enum class SharedMedia {
    Missing,
    Present,
    /// Left empty, or a first copy cut short: it would fail every merge and clean-up, and holds nothing to keep.
    Unusable,
};

/// A file that cannot be read just now, busy or locked, counts as present: what it holds is not known.
SharedMedia inspectSharedMedia(const std::wstring& path)
{
    if (!isExistingFile(path))
        return SharedMedia::Missing;

    SqliteConnection connection(kLegacyBusyTimeout);
    SqlRows rows;
    if (connection.open(path, false) != SQLITE_OK)
        return SharedMedia::Present;
    switch (connection.run(kCountFirstTables, {}, &rows)) {
    case SQLITE_OK:
        return legacyNumber(rows.at(0).at(0)) == kFirstTableCount ? SharedMedia::Present : SharedMedia::Unusable;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return SharedMedia::Unusable;
    default:
        return SharedMedia::Present;
    }
}

struct CopyProgress {
    const LegacyProgressCallback& callback;
    std::int64_t totalRows = 0;
    std::int64_t copiedRows = 0;

    LegacyDbStatus report() const
    {
        const double percent =
            totalRows == 0 ? 0 : kComplete * static_cast<double>(copiedRows) / static_cast<double>(totalRows);
        return callback(percent) ? Cancelled : Success;
    }
};

LegacyDbStatus copyTable(LegacyDatabase& target, LegacyDatabase& source, const std::string& table,
                         CopyProgress& progress)
{
    const std::string name = sqlQuotedName(table);
    const LegacyResult<SqlRows> rows = source.queryRows("SELECT * FROM " + name);
    if (isFailure(rows.status))
        return rows.status;

    return forEachUntilFailure(rows.value, [&](const SqlRow& row) {
        const LegacyDbStatus status =
            target.execStatement("INSERT OR REPLACE INTO " + name + " VALUES(" + sqlPlaceholders(row.size()) + ")",
                                 SqlValues(row.begin(), row.end()));
        ++progress.copiedRows;
        return status == Success ? progress.report() : status;
    });
}

LegacyDbStatus copyRowsIntoShared(const std::wstring& sourceFolder, const LegacyProgressCallback& progress)
{
    auto shared = openMediaDatabase(LegacyOpenMode::ReadWrite);
    if (!shared.ok())
        return shared.status;
    const auto source = openMediaDatabaseAt(sourceFolder, SchemaHandling::AsFound);
    if (!source.ok())
        return source.status;

    const LegacyDbStatus copied = copyAllTables(*shared.value, *source.value, progress);
    if (copied == Cancelled)
        shared.value->rollback();
    const LegacyDbStatus committed = closeLegacyDatabase(shared.value);
    return copied != Success ? copied : committed;
}

LegacyDbStatus mergeIntoShared(const std::wstring& sourceFolder, const LegacyProgressCallback& progress)
{
    const std::optional<std::wstring> source = composeLegacyPath(sourceFolder, kMediaDatabaseName);
    if (!source || !FileUtils::IsDirectory(sourceFolder) || !isExistingFile(*source))
        return NotFound;

    const std::optional<std::wstring> sharedFolder = databaseFolder();
    const std::optional<std::wstring> shared = sharedDatabasePath(kMediaDatabaseName);
    if (!sharedFolder || !shared)
        return Failure;

    LegacyDbStatus status = createFolderChain(*sharedFolder);
    if (status != Success)
        return status;
    if (inspectSharedMedia(*shared) == SharedMedia::Present)
        status = copyRowsIntoShared(sourceFolder, progress);
    else if (!copyDatabaseFile(*source, *shared, progress))
        status = CopyFailed;

    if (status == Success)
        flushFileWriteThrough(*shared);
    return status;
}

/// One pass over the shared media database. Whatever it deletes is left uncommitted.
class StaleRecordRemover {
public:
    /// Without a payload database nothing is registered, but the suites stay.
    StaleRecordRemover(const LegacyDbHandle& media, const LegacyDbHandle& payloads) : media_(media), payloads_(payloads)
    {
    }

    LegacyDbStatus run(const std::vector<std::string>& suites, const std::vector<std::string>& mediaPayloads)
    {
        LegacyDbStatus status = forEachUntilFailure(suites, [this](const std::string& id) { return sortSuite(id); });
        if (status != Success)
            return status;

        addMissingTriggers();
        status = forEachUntilFailure(mediaPayloads, [this](const std::string& id) { return removeIfStale(id); });
        if (status != Success)
            return status;

        status = forEachUntilFailure(staleSuites_, [this](const std::string& id) {
            return media_->execStatement("DELETE FROM Suites WHERE ProductID = ?", {id});
        });
        return status == Success ? removeUnusedLicences() : status;
    }

private:
    /// Success for a registered payload, NotFound for any other.
    LegacyDbStatus lookUp(const std::string& id) const
    {
        return payloads_ ? getPayloadInstallState(payloads_, id).status : NotFound;
    }

    LegacyDbStatus sortSuite(const std::string& id)
    {
        const LegacyDbStatus registration = lookUp(id);
        if (isFailure(registration))
            return registration;
        if (payloads_)
            (registration == Success ? liveSuites_ : staleSuites_).insert(id);
        return Success;
    }

    /// For a database from before these triggers. Everywhere else both statements fail, as the names are taken.
    void addMissingTriggers()
    {
        media_->execStatement("CREATE TRIGGER ctd_Suites BEFORE DELETE ON Suites BEGIN "
                              "DELETE FROM SuitePayloads  WHERE ProductID = OLD.ProductID; END;");
        media_->execStatement("CREATE TRIGGER ctd_Payloads BEFORE DELETE ON Payloads BEGIN "
                              "DELETE FROM DependencyData WHERE PayloadID = OLD.PayloadID; "
                              "DELETE FROM PayloadData WHERE PayloadID = OLD.PayloadID; "
                              "DELETE FROM Branding WHERE ProductID = OLD.PayloadID; "
                              "DELETE FROM EULA_Files WHERE ProductID = OLD.PayloadID; "
                              "DELETE FROM EULA_Ref WHERE ProductID = OLD.PayloadID; END;");
    }

    LegacyDbStatus removeIfStale(const std::string& payloadId)
    {
        if (const LegacyDbStatus registration = lookUp(payloadId); registration != NotFound)
            return registration;

        const auto suites = getSuitesOfPayload(media_, payloadId);
        if (isFailure(suites.status))
            return suites.status;
        const auto isLive = [this](const std::string& suite) { return liveSuites_.contains(suite); };
        if (suites.value.empty() || std::ranges::any_of(suites.value, isLive))
            return Success;
        return media_->execStatement("DELETE FROM Payloads WHERE PayloadID = ?", {payloadId});
    }

    LegacyDbStatus removeUnusedLicences()
    {
        const auto unused = media_->queryList(
            "SELECT eula_hash FROM EULA_Content WHERE eula_hash NOT IN (SELECT eula_hash FROM EULA_Ref)");
        if (isFailure(unused.status))
            return unused.status;
        return forEachUntilFailure(unused.value, [this](const std::string& hash) {
            const LegacyDbStatus status = media_->execStatement("DELETE FROM EULA_Content WHERE eula_hash = ?", {hash});
            return status == Success ? media_->execStatement("DELETE FROM EULA_Version WHERE eula_hash = ?", {hash})
                                     : status;
        });
    }

    const LegacyDbHandle& media_;
    const LegacyDbHandle& payloads_;
    std::set<std::string> liveSuites_;
    std::set<std::string> staleSuites_;
};

LegacyDbStatus removeStaleRecords(const LegacyDbHandle& media)
{
    const auto suites = media->queryList("SELECT DISTINCT ProductID FROM Suites");
    if (!suites.ok())
        return isFailure(suites.status) ? suites.status : Success;

    const auto payloads = openExistingPayloadDatabase(LegacyOpenMode::ReadWrite);
    if (!payloads.ok() && !isSharedDatabaseMissing(kPayloadDatabaseName))
        return payloads.status;

    const auto mediaPayloads = media->queryList("SELECT DISTINCT PayloadID FROM Payloads");
    if (!mediaPayloads.ok())
        return isFailure(mediaPayloads.status) ? mediaPayloads.status : Success;

    LegacyDbStatus status = StaleRecordRemover(media, payloads.value).run(suites.value, mediaPayloads.value);
    if (status == Success)
        status = media->commit();
    if (status == Success)
        media->execStatement("VACUUM");
    return status;
}

} // namespace

LegacyResult<LegacyDbHandle> openMediaDatabase(LegacyOpenMode mode)
{
    return openSharedDatabase(kMediaDatabaseName, mode, kMediaSchema, FolderProtection::Set);
}

LegacyResult<LegacyDbHandle> openExistingMediaDatabase(LegacyOpenMode mode)
{
    if (isSharedDatabaseMissing(kMediaDatabaseName))
        return {NotFound};
    return openMediaDatabase(mode);
}

LegacyResult<LegacyDbHandle> openMediaDatabaseAt(const std::wstring& folder, SchemaHandling schema)
{
    if (!FileUtils::IsDirectory(folder))
        return {Failure};
    return openLegacyDatabase(folder, kMediaDatabaseName, LegacyOpenMode::ReadWrite,
                              schema == SchemaHandling::Updated ? &kMediaSchema : nullptr);
}

LegacyResult<std::vector<std::string>> getSuitesOfPayload(const LegacyDbHandle& handle, const std::string& payloadId)
{
    if (!handle)
        return {BadArgument};
    return handle->queryList("SELECT ProductID FROM SuitePayloads WHERE PayloadID = ?", {payloadId});
}

LegacyDbStatus copyAllTables(LegacyDatabase& target, LegacyDatabase& source, const LegacyProgressCallback& progress)
{
    const auto tables = source.queryList("SELECT tbl_name FROM sqlite_master WHERE type = 'table'");
    if (!tables.ok())
        return tables.status;

    CopyProgress copy{progress};
    const LegacyDbStatus counted = forEachUntilFailure(tables.value, [&](const std::string& table) {
        const auto count = source.queryValue("SELECT COUNT(*) FROM " + sqlQuotedName(table));
        copy.totalRows += legacyNumber(count.value);
        return count.ok() ? copy.report() : count.status;
    });
    if (counted != Success)
        return counted;

    return forEachUntilFailure(tables.value, [&](const std::string& table) {
        const LegacyDbStatus status = copyTable(target, source, table, copy);
        return status == Success ? copy.report() : status;
    });
}

LegacyDbStatus mergeMediaDatabase(const std::wstring& sourceFolder, LegacyProgressCallback progress)
{
    if (!progress)
        progress = [](double) { return false; };
    if (progress(0))
        return Cancelled;

    const LegacyDbStatus status = mergeIntoShared(sourceFolder, progress);
    progress(kComplete);
    return status;
}

LegacyDbStatus removeStaleSuites()
{
    // Holding no records, it has none that could be stale; the next merge replaces it.
    if (const std::optional<std::wstring> shared = sharedDatabasePath(kMediaDatabaseName);
        shared && inspectSharedMedia(*shared) == SharedMedia::Unusable)
        return NotFound;

    auto media = openExistingMediaDatabase(LegacyOpenMode::ReadWrite);
    if (!media.ok())
        return media.status;

    // Only a close commits: on a failure the handle goes without one, and the deletions with it.
    const LegacyDbStatus status = removeStaleRecords(media.value);
    return status == Success ? closeLegacyDatabase(media.value) : status;
}
