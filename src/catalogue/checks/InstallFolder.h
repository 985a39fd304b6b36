#pragma once

#include "core/Exceptions.h"
#include "core/WorkflowType.h"

#include <cstdint>
#include <string>

/// Refuses a folder that is no full, valid path with room for `longestRelativePath` below it, a root, and a folder on
/// anything but a fixed drive, each with its own status. Answers the root of the folder's drive.
std::wstring checkInstallFolder(const std::wstring& folder, const std::wstring& longestRelativePath);

/// What the caller may still write to the drive; 0 when that cannot be told.
std::uint64_t availableDiskSpace(const std::wstring& root);

/// The failure to throw when a product of this type does not fit. Clients read both sizes from its message.
JV::CException diskFullFailure(WorkflowType type, std::uint64_t required, std::uint64_t available);
