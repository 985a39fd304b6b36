#pragma once

#include "core/Win32.h"

#include <optional>
#include <string>

/// A text value as it is stored, unexpanded, up to its first terminator. `view` is 0 or one of the KEY_WOW64_ bits.
std::optional<std::wstring> readRegistryText(HKEY root, const std::wstring& subKey, const std::wstring& name,
                                             REGSAM view = 0);
