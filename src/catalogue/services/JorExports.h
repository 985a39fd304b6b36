#pragma once

#include "core/Enums.h"
#include "core/log/LogChannel.h"

#include <cstdint>

// The interface of Jor.dll, the update library (docs/catalogue.md). A session belongs to one thread at a time.

struct JorSession;

enum class JorResult : std::int32_t { Failure = 0, Success = 1 };

/// The platforms whose builds count.
enum class JorPlatforms : std::uint32_t { Win32 = 1, Win64 = 2, WinArm64 = 16 };
FELKO_FLAG_OPERATORS(JorPlatforms)

extern "C" {

/// Null switches logging off.
void jorSetLoggerFnPtr(LoggerFnPtr function) noexcept;

JorResult jorCreateSession(JorSession** session, std::uint32_t reserved) noexcept;
JorResult jorTerminateSession(JorSession* session) noexcept;

/// Always fails: the caller fetches the catalogue, with its own credentials.
JorResult jorDownloadProductDqx(JorSession* session) noexcept;

/// Adds the builds of one catalogue to those that the session knows.
JorResult jorParseProductDqx(JorSession* session, const wchar_t* catalogue, JorPlatforms platforms) noexcept;

/// The text stays the session's, until the next call.
JorResult jorGetLatestApplicableUpdates(JorSession* session, const void* reserved, const wchar_t** updates) noexcept;
}
