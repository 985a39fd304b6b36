#pragma once

#include "core/ClientMode.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

// Which languages a product is installed in. A list of languages is a text such as "de_DE,en_US", and a new one is
// sorted. A product that lists no supported language, or "mul", supports them all.

using LocaleSet = std::set<std::wstring>;

/// All that is requested, and what is installed and still supported. Never empty.
std::wstring mergeInstallLanguages(std::wstring_view installed, std::wstring_view requested, const LocaleSet& supported,
                                   ClientMode mode);

/// The list with English, when it holds a language that the product does not have.
/// Throws Status::LanguageNotAvailable when the product has no English either.
std::optional<std::wstring> addFallbackLanguage(std::wstring_view languages, const LocaleSet& supported);

/// The list with every language that the family knows, when the product supports "mul".
std::optional<std::wstring> addAllLanguages(std::wstring_view languages, const LocaleSet& supported);
