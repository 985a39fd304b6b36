#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Inflates the first gzip member; no bytes give no bytes.
/// Empty when the data is cut, damaged, of another format, or too large for memory.
std::optional<std::string> gunzipString(std::string_view compressed);
