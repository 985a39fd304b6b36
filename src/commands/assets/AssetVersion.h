#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

/// Major, minor, build, revision and a fifth field that no file has. Compares as versions do.
using AssetVersion = std::array<std::int32_t, 5>;

// Each is empty when the file cannot be read or shows no version. Only the last one logs.

/// The date of an ICC profile: year, month, day, minute of the day.
std::optional<AssetVersion> readColorProfileVersion(const std::wstring& path);

/// The format version and the data version of an ICU converter table or data package.
std::optional<AssetVersion> readIcuDataVersion(const std::wstring& path);

/// These four look for a marker near the top of a text.
std::optional<AssetVersion> readJsxVersion(const std::wstring& path);
std::optional<AssetVersion> readUnicodeMapVersion(const std::wstring& path);
std::optional<AssetVersion> readFontDatabaseVersion(const std::wstring& path);
std::optional<AssetVersion> readCMapVersion(const std::wstring& path);

/// The file version of a version resource.
std::optional<AssetVersion> readResourceVersion(const std::wstring& path);
