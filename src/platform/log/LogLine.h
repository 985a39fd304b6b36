#pragma once

#include "core/sync/Clock.h"
#include "platform/log/LogTargetBase.h"

#include <string>
#include <string_view>

/// One line of a log file, without its line end, and without credentials or access tokens.
std::wstring formatLine(const LogRecord& record, Clock::WallTime time);

/// Hides the values of user-name and password elements, also of one whose end was cut off.
std::wstring maskMessage(std::wstring_view message);
