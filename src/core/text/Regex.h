#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Perl syntax, over UTF-8. A pattern that does not compile, or a match that grows too costly, never throws.

/// True when the pattern matches anywhere in the text.
bool regexSearchNoCase(std::wstring_view pattern, std::wstring_view text);

/// Replaces every match by the Perl-style format. Empty on an error.
std::wstring regexReplaceNoCase(std::wstring_view pattern, std::wstring_view text, std::wstring_view format);

enum class LetterCase { Matters, Ignored };

/// The first match within any bytes: the whole of it, then each group.
std::optional<std::vector<std::string>> regexSearchGroups(std::string_view pattern, std::string_view bytes,
                                                          LetterCase letterCase);
