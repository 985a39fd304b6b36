#pragma once

#include <string>

// The dated copies of a log file: "VUD 2026-1-5 07-03-09.log" beside "VUD.log".
// The log lies in a folder that the user can write to while we run elevated, so nothing here goes through a link.

/// Deletes a link that stands at the path. False when that fails, or when a parent folder is a link.
bool clearLinksTo(const std::wstring& path);

/// For this very second.
std::wstring makeArchiveName(const std::wstring& logPath);

/// True only for a complete copy; a partial one is deleted.
bool copyLogFile(const std::wstring& source, const std::wstring& destination);

/// Renames the log to its archive name, unless that is taken.
bool moveLogFileAside(const std::wstring& logPath);

/// Keeps the log and its two newest archives of today and yesterday, unless a support engineer asked to keep all.
void pruneArchives(const std::wstring& logPath);
