#pragma once

#include <string>

class PackageInfo;

/// Makes a new, empty work folder on the drive of the package's product, so that files can be moved into place rather
/// than copied, and gives it the permissions of the install folder. It falls back to the user's temporary folder.
/// The caller deletes it. Any thread may call.
std::wstring getExtractDirectory(const PackageInfo& package);
