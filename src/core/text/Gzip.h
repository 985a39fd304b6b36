#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

/// Inflates the first gzip member; no bytes give no bytes.
/// Empty when the data is cut, damaged, of another format, or too large for memory.
std::optional<std::string> gunzipString(std::string_view compressed);

enum class GunzipFailure { Damaged, TooLarge };

/// The same, but it stops once the bytes would be more than `largest`, so that a small answer cannot fill memory.
std::variant<std::string, GunzipFailure> gunzipAtMost(std::string_view compressed, std::size_t largest);
