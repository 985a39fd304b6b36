#pragma once

#include "core/JVProperty.h"
#include "core/NativeLibrary.h"
#include "core/log/LogChannel.h"

#include <cstdint>
#include <optional>
#include <string>

inline constexpr LogChannel kUwpLog{L"Felko", L"FelkoUWPHelper"};

enum class UwpInstallState : std::uint32_t {
    NoFullName = 2,
    Installed = 5,
    NotInstalled = 6, ///< Or the question could not be answered.
};

/// How the helper program's install for the shell's user ended.
struct UwpInstallResult {
    static constexpr std::uint32_t kHigherVersionInstalled = 8;
    static constexpr std::uint32_t kNotStarted = 13;

    std::uint32_t exitCode = 0;
    std::wstring errorText;

    bool succeeded() const noexcept { return exitCode == 0; }
};

/// App (UWP) packages, by way of VIVOD.dll and DUZovazu.exe beside this library, PowerShell and DISM.
///
/// A package is named by an XML text whose root has the children Name, Version, ProcessorArchitecture, Publisher and
/// ResourceId; an install command's AddUWPAppx element is one. Programs are waited for without a time limit. A failure
/// leaves its reason in the log. An object belongs to one thread.
class FelkoUWPHelper {
public:
    enum class Mode { Library, HelperProgram };

    /// With neither component.
    FelkoUWPHelper() = default;

    /// Throws std::exception when the component is missing.
    explicit FelkoUWPHelper(Mode mode);

    /// True when the side library is loaded and has all its functions.
    bool loadUwpLibrary();

    // These need the side library.

    std::optional<std::wstring> getPackageFullName(const std::wstring& packageXml) const;
    UwpInstallState isPackageInstalled(const std::wstring& packageXml, bool forAnyUser) const;
    std::optional<std::uint32_t> getInstalledUserCount(const std::wstring& packageXml) const;
    bool removeForAllUsers(const std::wstring& packageXml) const;
    bool scheduleRegistrationAtLogon(const std::wstring& packageXml) const;
    bool removeRegistrationTask(const std::wstring& packageXml) const;

    // These need the helper program. The first two work only under the system account; the others act for the user of
    // the shell.

    bool installForSignedInUsers(const std::wstring& addAppxXml) const;
    bool uninstallForSignedInUsers(const std::wstring& packageXml) const;
    UwpInstallResult installPackage(const std::wstring& addAppxXml) const;
    bool uninstallPackage(const std::wstring& packageXml) const;
    bool launchPackage(const std::wstring& packageXml) const;
    bool isPackageInstalledForCurrentUser(const std::wstring& packageXml) const;

    // These need neither.

    /// For users who are logged off, and those who are yet to come.
    static bool provisionPackage(const std::wstring& addAppxXml);
    static bool deprovisionPackage(const std::wstring& packageXml, bool allUsers);

    /// The decoded text of each child of the root. Of equal names the last stays.
    static std::optional<PropertyMap> readChildValues(const std::wstring& xml);

    /// A new name in the folder, or else in the installer's shared data folder, which is created. Nothing is written.
    static std::optional<std::wstring> makeCommandFilePath(const std::wstring& folder = {});

private:
    /// As readChildValues, but says so when the text cannot be read.
    static std::optional<PropertyMap> readPackage(const std::wstring& xml);

    std::optional<std::wstring> fullNameForTask(const std::wstring& packageXml) const;

    NativeLibrary uwpLibrary_;
    std::wstring helperProgramPath_;
};
