#pragma once

#include "core/Win32.h"

#include <string>

namespace HardwareUtils {

/// The locale that the user chose for the maker's programs, or else the one nearest to the language of Windows.
std::wstring GetUserLocale();

/// A code such as "en_US". The regional language refines the interface language when both are the same language.
std::wstring LocaleForLanguages(LANGID interfaceLanguage, LANGID regionalLanguage);

} // namespace HardwareUtils
