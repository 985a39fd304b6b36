#pragma once

#include "core/log/LogChannel.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test {

struct LogLine {
    LogLevel level;
    std::wstring module;
    std::wstring component;
    std::wstring function;
    std::wstring text;
};

/// Is the client's log function for as long as it lives, and prints the last lines if the test has failed.
/// There is one at a time.
class LogCapture {
public:
    LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture();

    /// For a library that was loaded as a DLL, and so has a log channel of its own.
    static LoggerFnPtr function() noexcept;

    std::vector<LogLine> lines() const;

    /// The first line that holds the text.
    std::optional<LogLine> find(std::wstring_view text) const;
    bool has(std::wstring_view text) const { return find(text).has_value(); }
};

} // namespace test
