#pragma once

#include "download/engine/DownloadError.h"
#include "download/engine/DownloadSettings.h"

#include <optional>

/// Both log the error.
DownloadError mapSystemError(std::uint32_t systemError);

/// Empty for a status that is no error.
std::optional<DownloadError> mapHttpStatus(std::uint32_t status, const DownloadSettings& settings);

/// A machine that is offline fails again and again, which is not worth an error in the log each time.
bool meansOffline(const DownloadError& error) noexcept;
