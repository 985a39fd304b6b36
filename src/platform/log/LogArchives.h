#pragma once

#include "core/Handles.h"

#include <string>

// The dated copies of a log file: "VUD 2026-1-5 07-03-09.log" beside "VUD.log".
// The log lies in a folder that the user can write to while we run elevated, so nothing here goes through a link, and
// nothing is written through another name of somebody's file.

/// Deletes a link that stands at the path. False when that fails, or when a parent folder is a link.
bool clearLinksTo(const std::wstring& path);

/// Copies the log, read through its handle from its start, into a new archive of this very second, under the first of
/// its names that is free: "VUD 2026-1-5 07-03-09.log", then "VUD 2026-1-5 07-03-09 (2).log" and so on. Whatever
/// stands at a name, another name of somebody's file included, is passed over and left as it is. True only for a
/// complete copy; a partial one is deleted.
bool copyLogFile(const UniqueFile& log, const std::wstring& logPath);

/// Renames the log to its archive name, unless that is taken.
bool moveLogFileAside(const std::wstring& logPath);

/// Keeps the log and its two newest archives of today and yesterday, unless a support engineer asked to keep all.
void pruneArchives(const std::wstring& logPath);
