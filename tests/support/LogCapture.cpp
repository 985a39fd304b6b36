/*
 * Collects log lines in one list shared by the whole program while a LogCapture lives, and prints
 * the tail of it when the test goes wrong. The constructor empties the list and installs the log
 * function; logging threads append to it, and the queries return copies, all under one lock.
 */
#include "support/LogCapture.h"

#include "core/sync/NamedLock.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace test {
namespace {

constexpr std::size_t kLinesShownOnFailure = 80;

NamedLock capturedLock{L"LogCapture"};
std::vector<LogLine> captured;

void capture(std::int32_t level, const wchar_t* module, const wchar_t* component, const wchar_t*,
             const wchar_t* function, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogLine line{LogLevel(level), module, component, function, StringUtils::FormatStringV(format, arguments)};
    // The text is formatted before the lock is taken, so threads wait for each other only while a
    // line is appended.
    va_end(arguments);

    const NamedLockGuard guard(capturedLock);
    captured.push_back(std::move(line));
}

} // namespace

LogCapture::LogCapture()
{
    const NamedLockGuard guard(capturedLock);
    captured.clear();
    setLogFunction(capture);
}

LogCapture::~LogCapture()
{
    setLogFunction(nullptr);
    // A test that is being left by an exception may not count as failed yet, so unwinding is
    // checked as well.
    if (!testing::Test::HasFailure() && std::uncaught_exceptions() == 0)
        return;
    const std::vector<LogLine> all = lines();
    // With 200 lines captured, the last 80 are printed; with 5, min keeps last() within the list.
    for (const LogLine& line : std::span(all).last(std::min(all.size(), kLinesShownOnFailure)))
        std::printf("  log %d %s\n", static_cast<int>(line.level),
                    toUTF8String(line.component + L": " + line.text).c_str());
}

LoggerFnPtr LogCapture::function() noexcept
{
    return capture;
}

std::vector<LogLine> LogCapture::lines() const
{
    const NamedLockGuard guard(capturedLock);
    return captured;
}

std::optional<LogLine> LogCapture::find(std::wstring_view text) const
{
    const NamedLockGuard guard(capturedLock);
    const auto found = std::ranges::find_if(captured, [&](const LogLine& line) { return contains(line.text, text); });
    return found != captured.end() ? std::optional(*found) : std::nullopt;
}

} // namespace test
