#pragma once

#include "catalogue/metadata/PackageInfo.h"
#include "core/log/LogChannel.h"

// Each deletes a package's work folder, if it has one, and takes it off the package.

/// A folder of the client's stays, with the archive in it.
void discardDownloadFolder(PackageInfo& package, const LogChannel& log,
                           LogFormat<std::wstring> line = L"Cleaning up download folder at path '%s'");

void discardExtractFolder(PackageInfo& package, const LogChannel& log);
