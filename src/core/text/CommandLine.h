#pragma once

#include <string>
#include <string_view>

// Texts for a command line that a program takes apart by the usual rules of Windows programs (those of the C runtime
// and CommandLineToArgvW), so that it reads back each argument exactly as it was given.

/// In quotes, with each quote escaped, and with backslashes doubled only where they come before a quote.
std::wstring quoteArgument(std::wstring_view text);

/// Quoted only when it must be: when it is empty, or holds a blank, a tab or a quote.
std::wstring commandLineArgument(std::wstring_view text);
