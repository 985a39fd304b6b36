#pragma once

#include <cstdint>

/// The interface of VIVOD.dll. Every function answers 0 for success. With another code and a Windows error comes an
/// error text, which the caller gives to the C runtime's free.
namespace Vivod {

constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kBufferTooSmall = 7;

/// All must be there, though only four are called.
constexpr const char* kExports[] = {
    "vivodInstallPackage",
    "vivodUninstallPackage",
    "vivodIsPackageInstalledForCurrentUser",
    "vivodIsPackageInstalledForAnyUser",
    "vivodIsPackageWithFamilyNameInstalledForCurrentUser",
    "vivodLaunchPackage",
    "vivodGetInstalledPackageUsers",
    "vivodGetPackageFullName",
    "vivodGetPackageFamilyName",
    "vivodRegisterPackage",
};

using IsPackageInstalled = std::uint32_t(const wchar_t* fullName, bool* installed, std::uint32_t* windowsError,
                                         wchar_t** errorText);

/// The array ends in a null pointer, and stays the library's.
using GetInstalledPackageUsers = std::uint32_t(const wchar_t* fullName, void*** users, std::uint32_t* windowsError,
                                               wchar_t** errorText);

/// With kBufferTooSmall, `length` becomes the number of characters that are needed.
using GetPackageFullName = std::uint32_t(const wchar_t* name, const wchar_t* version, const wchar_t* architecture,
                                         const wchar_t* publisher, const wchar_t* resourceId, wchar_t* buffer,
                                         std::uint32_t* length);

} // namespace Vivod
