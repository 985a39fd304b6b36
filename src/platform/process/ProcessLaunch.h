#pragma once

#include "core/Win32.h"
#include "core/log/AbstractLogger.h"
#include "platform/process/ProcessIdentity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// How each argument is written into the command line.
enum class ArgumentQuoting : std::uint8_t {
    Exact = 0, ///< The program reads back each argument exactly as it was given.
    /// As exact, except for what a caller that quotes for itself relies on: an argument that begins with a double
    /// quote goes in as it stands, and an empty one adds nothing.
    KeepQuoted = 1,
};

struct LaunchOptions {
    bool wait = false; ///< Without a time limit.
    bool allowSetForeground = false;
    DWORD creationFlags = 0; ///< LaunchProcessDeElevated ignores them.
    ArgumentQuoting quoting = ArgumentQuoting::Exact;
};

/// True when the program was started, whatever it then did.
struct LaunchResult {
    DWORD lastError = ERROR_SUCCESS;
    DWORD exitCode = 0; ///< 0 unless the program was started and waited for.

    explicit operator bool() const noexcept { return lastError == ERROR_SUCCESS; }
};

struct LaunchProcessInfo {
    std::wstring commandLine;
    std::wstring workingDirectory;
    bool waitForExit = false;
    bool allowSetForeground = false;
};

struct UserLaunchResult {
    std::wstring userName;
    std::wstring domainName;
    std::wstring sid;
    DWORD lastError = ERROR_SUCCESS; ///< Not 0 when the program was not started; the exit code then means nothing.
    DWORD exitCode = 0;
};

/// A program runs in its own folder, so it must be named with one. It inherits no handles. Any thread may call.
/// The program reads back each argument exactly as it was given, unless the options say otherwise.
namespace ProcessUtils {

using Arguments = std::vector<std::wstring>;

/// The error of a de-elevated launch that found no signed-in user on the desktop to run the program as.
constexpr DWORD kNoSignedInUser = ERROR_NOT_FOUND;

/// For the program's path: quotes a text that holds a blank, unless it begins with a quote.
std::wstring QuoteCommandPath(std::wstring_view text);

LaunchResult LaunchProcess(const std::wstring& program, const Arguments& arguments, const LaunchOptions& options = {});

/// From an elevated process, the program runs as the user of the desktop's shell.
LaunchResult LaunchProcessDeElevated(const std::wstring& program, const Arguments& arguments,
                                     const LaunchOptions& options = {});

/// Runs the program to its end once for each signed-in user. Empty when this process is not the system account's or
/// cannot find the users; a failure for one user is in that user's result.
std::optional<std::vector<UserLaunchResult>> LaunchProcessDeElevatedForAllSignedInUsers(const std::wstring& program,
                                                                                        const Arguments& arguments);

std::optional<std::vector<UserLaunchResult>> LaunchForSignedInUsers(const LaunchProcessInfo& info);

/// Empty without a token.
std::optional<UserLaunchResult> LaunchProcessDeElevatedForUser(HANDLE token, const Logon& user,
                                                               const LaunchProcessInfo& info,
                                                               yova::AbstractLogger* logger = nullptr);

} // namespace ProcessUtils
