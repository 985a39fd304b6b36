#pragma once

#include "core/log/LogChannel.h"

/// Opens the engine's own log file, in the temporary folder, unless it is open. Any thread may call both.
void initDownloadEngineLogging() noexcept;
void shutdownDownloadEngineLogging() noexcept;

/// The way to that file. It is opened first when need be.
LogChannel engineLog() noexcept;
