#pragma once

#include <string>
#include <vector>

/// Jor.dll beside this library, or else among the shared components.
std::wstring findUpdateLibrary();

/// Loads the library, and has it say in its XML which updates the catalogues hold for this machine.
/// Throws Status::Unexpected.
std::wstring askUpdateLibrary(const std::wstring& path, const std::vector<std::wstring>& catalogues);
