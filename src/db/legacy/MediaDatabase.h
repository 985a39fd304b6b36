#pragma once

#include "db/legacy/LegacyDatabase.h"
#include "db/legacy/LegacyFiles.h"

// Media_db.db: suites, their payloads, branding and licence texts. A product brings its own, which is merged into the
// one that both installers share.

/// Both also protect the folder with its access list. The second gives NotFound when there is no such file.
LegacyResult<LegacyDbHandle> openMediaDatabase(LegacyOpenMode mode);
LegacyResult<LegacyDbHandle> openExistingMediaDatabase(LegacyOpenMode mode);

enum class SchemaHandling { AsFound, Updated };

/// The one in a folder that must exist, for writing.
LegacyResult<LegacyDbHandle> openMediaDatabaseAt(const std::wstring& folder, SchemaHandling schema);

LegacyResult<std::vector<std::string>> getSuitesOfPayload(const LegacyDbHandle& handle, const std::string& payloadId);

/// Row by row, replacing those with the same key. Every value arrives as text, and NULL as an empty one.
LegacyDbStatus copyAllTables(LegacyDatabase& target, LegacyDatabase& source, const LegacyProgressCallback& progress);

/// NotFound when the folder holds no media database. A cancel undoes the merge; after any other failure the rows that
/// were copied stay.
LegacyDbStatus mergeMediaDatabase(const std::wstring& sourceFolder, LegacyProgressCallback progress = {});

/// Deletes from the shared database what belongs to no payload that pdb.db registers. Deletes nothing unless both
/// databases answered every question.
LegacyDbStatus removeStaleSuites();
