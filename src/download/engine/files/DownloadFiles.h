#pragma once

#include <cstdint>
#include <string>

// These write to the engine's log, and a failure leaves its system error for the caller.

bool downloadFileExists(const std::wstring& path);

/// Empties one that is there.
bool createDownloadFile(const std::wstring& path);

/// Cuts the file, or fills it up with zeros.
bool resizeDownloadFile(const std::wstring& path, std::uint64_t size);

/// True also when it was not there.
bool deleteDownloadFile(const std::wstring& path);
