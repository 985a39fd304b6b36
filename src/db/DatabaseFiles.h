#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::wstring_view kProductDatabaseName = L"felko.db";
inline constexpr std::wstring_view kPayloadDatabaseName = L"pdb.db";
inline constexpr std::wstring_view kMediaDatabaseName = L"Media_db.db";

/// "Zerva" in the 32-bit common files folder, also on ARM64: both installers look there.
std::optional<std::wstring> commonMakerFolder();

/// Its sub-folder "caps", which holds the three databases.
std::optional<std::wstring> databaseFolder();

/// Asks the system to write the file to the disk. Does nothing while somebody has it open for writing.
void flushFileWriteThrough(const std::wstring& path);
