#pragma once

#include <string_view>

/// True, in any letter case, for the name of a request setting whose value must never reach a log.
bool isSecretSetting(std::wstring_view name);
