#pragma once

#include "core/sync/NamedLock.h"

// Built when the library loads, before any export can be called.

/// Lets calls into the library run one at a time.
inline NamedLock apiLock{L""};

/// Guards the HTTP connector's abandoned requests. Never held across a request.
inline NamedLock httpConnectorLock{L"WOLP.YOVAUTILS.HTTPCONNECTOR.LOCK.ID"};

/// Guards the count of the download engine's users.
inline NamedLock fileDownloaderLock{L"PDMWorkflowManager::FileDownloader::zorLibRef"};
