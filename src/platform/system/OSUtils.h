#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

struct OSVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t servicePackMajor = 0;

    auto operator<=>(const OSVersion&) const = default;
};

enum class OSArchitecture : std::uint32_t { Unknown = 0, X64 = 1, Arm64 = 2 };

struct OSDetails {
    std::uint32_t bitness = 64;
    OSArchitecture architecture = OSArchitecture::X64;
};

/// The numbers that are missing name no folder.
enum class FolderId : std::int32_t {
    ProgramFiles = 0,
    ProgramFilesX86 = 1,
    CommonFiles = 2,
    CommonFilesX86 = 3,
    Windows = 4,
    System = 5,
    SystemX86 = 6,
    Fonts = 7,
    SharedStartMenu = 8,
    UserHome = 9,
    UserProfile = 10,
    UserDocuments = 11,
    UserRoamingAppData = 12,
    UserLocalAppData = 13,
    SharedAppData = 14,
    SharedDocuments = 15,
    Temp = 18,
    ProcessFile = 19,
    ProcessFolder = 20,
    MakerCommon = 21,
    MakerCommon64 = 22,
    MakerCommonX86 = 23, ///< Also on ARM64, unlike MakerCommon.
    MakerLocalAppData = 24,
    MakerSharedAppData = 25,
    FrameworkCommon = 26,
    FrameworkLocalAppData = 27,
    FrameworkSharedAppData = 28,
    FrameworkSupport = 29,
    FrameworkSharedSupport = 30,
    FrameworkLocalSupport = 31,
    KivRefs = 32,
    PmwRefs = 33,
    PmwRefs64 = 34,
    SharedComponents = 35,
    SharedComponents64 = 36,
    DesktopApp = 37,
    DesktopApp64 = 38,
    UserTemp = 41,
    UserDownloads = 45,
};

/// Facts about this machine. Stateless: any thread may ask.
namespace OSUtils {

std::optional<OSDetails> _GetOSDetails();
std::optional<OSDetails> _GetOSDetailsDeprecated();
bool IsArm64();

/// The version that the client's manifest lets Windows admit to.
OSVersion GetCurrentOSVersion();
bool isWindowsVersionOrGreater(const OSVersion& version);
std::optional<std::wstring> GetCurrentOSBuildVersion();
std::wstring GetCurrentOSName(const OSVersion& version);
std::wstring GetOSVersionStringFromOSVersion(const OSVersion& version);

/// The only folder that comes with a trailing backslash.
std::optional<std::wstring> GetTempFolderPath();

std::optional<std::wstring> GetFolderPathForCSIDL(int csidl);
std::optional<std::wstring> GetMakerCommonFilesFolder();
std::optional<std::wstring> GetMakerCommonFilesX86Folder();
std::optional<std::wstring> GetMakerLocalAppDataFolder();
std::optional<std::wstring> GetDesktopAppFolder();
std::optional<std::wstring> GetFolderPathById(FolderId id);

} // namespace OSUtils
