#pragma once

#include "commands/assets/AssetVersion.h"

#include <optional>
#include <string>

// What a TrueType or OpenType file says about itself. Both are empty for any other file, and for a damaged one.

/// The font's revision: 1.5 reads as 1 and 500.
std::optional<AssetVersion> readFontVersion(const std::wstring& path);

/// The full name that Windows shows, in US English if the font has that.
std::optional<std::wstring> readFontFullName(const std::wstring& path);
