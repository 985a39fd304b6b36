/*
 * Brings a path to one comparable spelling. StandardPath works on the text alone: unprefixed peels
 * off prefixes and turns shares of this machine and volume names into drive paths, and
 * resolveParts then settles the names between the separators. FinalStandardPath builds on it: it
 * opens the deepest part that exists, takes that part's name from its handle, and sends the result
 * through StandardPath again. An empty optional at any step is a refusal and is passed up
 * unchanged.
 */
#include "platform/fs/StandardPath.h"

#include "core/FileIO.h"
#include "core/Win32.h"
#include "core/text/Strings.h"
#include "platform/system/QueryText.h"

#include <in6addr.h>
#include <inaddr.h>

#include <algorithm>
#include <vector>

// The system's own parsers of addresses, which the client of a share uses too; the headers lack them.
extern "C" {
NTSYSAPI LONG NTAPI RtlIpv4StringToAddressW(PCWSTR text, BOOLEAN strict, PCWSTR* end, in_addr* address);
NTSYSAPI LONG NTAPI RtlIpv6StringToAddressW(PCWSTR text, PCWSTR* end, in6_addr* address);
}

namespace FileUtils {
namespace {

/// After slashes became backslashes. The first two hand the rest to the object manager as it stands.
constexpr std::wstring_view kLiteralPrefixes[] = {L"\\\\?\\", L"\\??\\"};
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr std::wstring_view kNetworkDevice = L"UNC\\";
constexpr std::wstring_view kVolumeName = L"Volume{";
constexpr std::wstring_view kLiteralIpv6Suffix = L".ipv6-literal.net";
constexpr unsigned char kLoopbackNetwork = 127;

bool isDriveLetter(wchar_t unit) noexcept
{
    return (unit >= L'A' && unit <= L'Z') || (unit >= L'a' && unit <= L'z');
}

bool startsWithDrive(std::wstring_view path) noexcept
{
    // "C:" and "C:\a" pass, but "C:a" does not: it is relative to the current folder of that
    // drive.
    return path.size() >= 2 && isDriveLetter(path[0]) && path[1] == L':' && (path.size() == 2 || path[2] == L'\\');
}

std::optional<std::wstring> computerName(COMPUTER_NAME_FORMAT format)
{
    DWORD size = 0;
    // The first call only reports the size, with room for the null. The second sets the size to
    // the length without it, so the resize below drops the null, which would otherwise make every
    // comparison fail.
    GetComputerNameExW(format, nullptr, &size);
    std::wstring name(size, L'\0');
    if (size == 0 || !GetComputerNameExW(format, name.data(), &size))
        return std::nullopt;
    name.resize(size);
    return name;
}

bool isLoopbackIpv4(std::wstring_view server)
{
    // Not strict: the client of a share takes "127.1" and other short forms too.
    const std::wstring text(server);
    const wchar_t* end = nullptr;
    in_addr address{};
    // The parser may stop before the end of the text, so the end is checked too: a host name that
    // merely begins like an address must not count. Only the first byte is compared, as the whole
    // of 127.x.x.x is loopback.
    return RtlIpv4StringToAddressW(text.c_str(), FALSE, &end, &address) == 0 && *end == L'\0' &&
           address.S_un.S_un_b.s_b1 == kLoopbackNetwork;
}

bool isLoopbackIpv6(std::wstring_view server)
{
    if (!endsWithNoCase(server, kLiteralIpv6Suffix))
        return false;
    std::wstring text(server.substr(0, server.size() - kLiteralIpv6Suffix.size()));
    // A share's server name cannot hold ":" or "%", so this form writes "-" and "s" for them:
    // "--1.ipv6-literal.net" becomes "::1". No hexadecimal digit is an "s", so no part of the
    // address is spoilt.
    std::ranges::replace(text, L'-', L':');
    std::ranges::replace(text, L's', L'%');
    const wchar_t* end = nullptr;
    in6_addr address{};
    if (RtlIpv6StringToAddressW(text.c_str(), &end, &address) != 0 || *end != L'\0')
        return false;
    const auto& bytes = address.u.Byte;
    const bool zeroesFirst = std::all_of(bytes, bytes + 10, [](auto byte) { return byte == 0; });
    const bool isMappedIpv4 = zeroesFirst && bytes[10] == 0xff && bytes[11] == 0xff;
    return (zeroesFirst && std::all_of(bytes + 10, bytes + 15, [](auto byte) { return byte == 0; }) &&
            bytes[15] == 1) ||
           (isMappedIpv4 && bytes[12] == kLoopbackNetwork);
}

/// The names by which a share reaches this machine.
bool namesThisMachine(std::wstring_view server)
{
    if (equalsNoCase(server, L"localhost") || isLoopbackIpv4(server) || isLoopbackIpv6(server))
        return true;
    for (const auto format : {ComputerNameNetBIOS, ComputerNameDnsHostname, ComputerNameDnsFullyQualified}) {
        if (const auto name = computerName(format); name && !name->empty() && equalsNoCase(*name, server))
            return true;
    }
    return false;
}

/// "C:\rest" for "\\<this machine>\C$\rest"; a share of another machine stays as it is.
std::optional<std::wstring> fromShare(std::wstring_view path)
{
    // The path must begin with two backslashes, which both callers see to. For "\\localhost\C$\a"
    // the server is "localhost", the share "C$", and the answer "C:" followed by "\a".
    const std::wstring_view afterSlashes = path.substr(2);
    const std::size_t serverEnd = std::min(afterSlashes.find(L'\\'), afterSlashes.size());
    const std::wstring_view server = afterSlashes.substr(0, serverEnd);
    if (server.empty())
        return std::nullopt;
    if (!namesThisMachine(server))
        return std::wstring(path);

    // The bound matters for "\\localhost" without a share: there is no separator to step over, so
    // the share comes out empty and is refused below.
    const std::wstring_view afterServer = afterSlashes.substr(std::min(serverEnd + 1, afterSlashes.size()));
    const std::size_t shareEnd = std::min(afterServer.find(L'\\'), afterServer.size());
    const std::wstring_view share = afterServer.substr(0, shareEnd);
    // Any other share of this machine leads to a folder that its name does not tell, so it is
    // refused instead of passing as a path of another machine.
    if (share.size() != 2 || !isDriveLetter(share[0]) || share[1] != L'$')
        return std::nullopt;
    return concat(share.substr(0, 1), L":", afterServer.substr(shareEnd));
}

/// The first folder that the volume is mounted at, followed by the rest.
std::optional<std::wstring> fromVolumeName(std::wstring_view afterPrefix)
{
    const std::size_t nameEnd = afterPrefix.find(L'}');
    // Without a "}" the sum wraps round to 0 and the rest is the whole text. That does no harm, as
    // the next test refuses the path.
    const std::wstring_view rest = afterPrefix.substr(std::min(nameEnd + 1, afterPrefix.size()));
    if (nameEnd == afterPrefix.npos || !(rest.empty() || rest.starts_with(L'\\')))
        return std::nullopt;
    const std::wstring volume = concat(L"\\\\?\\", afterPrefix.substr(0, nameEnd + 1), L"\\");

    DWORD size = MAX_PATH;
    std::wstring mountPoints;
    // When the buffer is too small, the call puts the needed size into the same variable, and the
    // next pass allocates that much. Any other error ends the loop.
    do {
        mountPoints.assign(size, L'\0');
        if (GetVolumePathNamesForVolumeNameW(volume.c_str(), mountPoints.data(), size, &size)) {
            // Several names follow one another, each ending in a null; the first serves.
            const std::wstring first(mountPoints.c_str());
            // A mount point ends in a backslash, so the one that begins the rest is dropped: "C:\"
            // and "\a" give "C:\a". An empty first name means that the volume is mounted nowhere.
            return first.empty() ? std::nullopt
                                 : std::optional(concat(first, rest.substr(std::min<std::size_t>(1, rest.size()))));
        }
    } while (GetLastError() == ERROR_MORE_DATA);
    return std::nullopt;
}

/// The drive or network form of a path in the device namespace.
std::optional<std::wstring> fromDevicePath(std::wstring_view afterPrefix)
{
    // Going through fromShare lets "\\?\UNC\localhost\C$\a" reach "C:\a" as well.
    if (startsWithNoCase(afterPrefix, kNetworkDevice))
        return fromShare(concat(L"\\\\", afterPrefix.substr(kNetworkDevice.size())));
    if (startsWithDrive(afterPrefix))
        return std::wstring(afterPrefix);
    if (startsWithNoCase(afterPrefix, kVolumeName))
        return fromVolumeName(afterPrefix);
    return std::nullopt;
}

struct Spelling {
    std::wstring path; ///< A drive or network path that may still hold "." and "..".
    bool isLiteral;    ///< The system takes its names as they stand, trailing points and blanks too.
};

std::optional<Spelling> unprefixed(const std::wstring& path)
{
    for (const std::wstring_view prefix : {kLiteralPrefixes[0], kLiteralPrefixes[1], kDevicePrefix}) {
        if (path.starts_with(prefix)) {
            const auto inner = fromDevicePath(std::wstring_view(path).substr(prefix.size()));
            // What was behind a prefix can begin with one again: "\\?\UNC\.\C:\a" gives
            // "\\.\C:\a", so it is peeled once more. The comparison stops a path that did not
            // change from recursing without end.
            auto spelling = inner && *inner != path ? unprefixed(*inner) : std::nullopt;
            // Once any layer was literal the result stays literal. The "\\.\" prefix alone does
            // not make it so.
            if (spelling)
                spelling->isLiteral = spelling->isLiteral || prefix != kDevicePrefix;
            return spelling;
        }
    }
    if (startsWithDrive(path))
        return Spelling{path, false};
    if (!path.starts_with(L"\\\\"))
        return std::nullopt;
    auto share = fromShare(path);
    return share ? std::optional(Spelling{std::move(*share), false}) : std::nullopt;
}

/// Where the root ends: after "C:", or after "\\server\share". Empty when a share lacks its server or its name.
std::optional<std::size_t> rootEnd(std::wstring_view path)
{
    // Anything that is not a share is taken to begin with a drive, unchecked; unprefixed lets
    // nothing else through. For "\\server\share\a" the root ends at 14, just before "\a".
    if (!path.starts_with(L"\\\\"))
        return 2;
    const std::size_t server = path.find(L'\\', 2);
    if (server == path.npos || server == 2)
        return std::nullopt;
    const std::size_t share = std::min(path.find(L'\\', server + 1), path.size());
    return share == server + 1 ? std::nullopt : std::optional(share);
}

/// "." and ".." resolved, as the system resolves them, never above the root; a stream's colon refused.
std::optional<std::wstring> resolveParts(std::wstring_view path, bool isLiteral)
{
    const auto end = rootEnd(path);
    if (!end)
        return std::nullopt;
    const bool isShare = path.starts_with(L"\\\\");
    const std::wstring_view root = path.substr(0, *end);

    std::vector<std::wstring_view> parts;
    // The text after the root begins with a backslash, so the first part is empty and skipped, as
    // are those between doubled separators. "C:\a\.\..\b" pushes "a", skips ".", pops "a" and ends
    // as "C:\b".
    for (std::wstring_view rest = path.substr(*end); !rest.empty();) {
        const std::size_t partEnd = std::min(rest.find(L'\\'), rest.size());
        const std::wstring_view part = rest.substr(0, partEnd);
        rest.remove_prefix(std::min(partEnd + 1, rest.size()));
        if (part.empty() || part == L".")
            continue;
        if (part == L"..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        // "a.txt::$DATA" opens the same data as "a.txt", so a colon would allow a second spelling
        // of one file.
        if (contains(part, L":"))
            return std::nullopt;
        parts.push_back(part);
    }

    // As the system reads a path, the last name loses its trailing points and blanks.
    while (!isLiteral && !parts.empty() && (parts.back().ends_with(L'.') || parts.back().ends_with(L' '))) {
        parts.back().remove_suffix(1);
        // A name such as "..." is used up and removed, and then the name before it is trimmed in
        // turn: "C:\a \..." becomes "C:\a".
        if (parts.back().empty())
            parts.pop_back();
    }

    std::wstring result(root);
    for (const std::wstring_view part : parts)
        result.append(L"\\").append(part);
    // "C:" alone would mean the drive's current folder, so a bare drive gets its backslash. A bare
    // share stays "\\server\share".
    if (parts.empty() && !isShare)
        result += L'\\';
    return result;
}

std::optional<std::wstring> nameByHandle(const std::wstring& path)
{
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    constexpr DWORD kMetadataOnly = 0;
    // Backup semantics are needed to open a folder at all. Links are followed, since no flag asks
    // for the link itself. On failure the caller reads the system error to decide whether to go up
    // a level.
    const UniqueFile file = openFile(path, kMetadataOnly, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (!file)
        return std::nullopt;
    // A volume may have no DOS name. Its GUID name is then taken, and StandardPath looks up the
    // mount point.
    for (const DWORD volume : {VOLUME_NAME_DOS, VOLUME_NAME_GUID}) {
        const auto name = queryText([&](wchar_t* buffer, DWORD size) {
            return GetFinalPathNameByHandleW(file.get(), buffer, size, FILE_NAME_NORMALIZED | volume);
        });
        if (name)
            return name;
    }
    return std::nullopt;
}

bool isMissing(DWORD error) noexcept
{
    // These errors let FinalStandardPath try the parent. Any other, such as a denied access, may
    // mean that something is there whose links cannot be seen, so no answer is given.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY;
}

} // namespace

std::optional<std::wstring> StandardPath(std::wstring_view path)
{
    std::wstring text(path);
    // This comes first because all later tests look for backslashes only: "//?/C:/a" would
    // otherwise match no prefix.
    std::ranges::replace(text, L'/', L'\\');
    const auto spelling = unprefixed(text);
    return spelling ? resolveParts(spelling->path, spelling->isLiteral) : std::nullopt;
}

std::optional<std::wstring> FinalStandardPath(std::wstring_view path)
{
    const auto standard = StandardPath(path);
    if (!standard)
        return std::nullopt;

    // A drive's root keeps its backslash.
    const std::size_t rootSize = *rootEnd(*standard) + (standard->starts_with(L"\\\\") ? 0 : 1);
    std::wstring existing = *standard;
    std::wstring rest;
    for (;;) {
        // If "C:\link" leads to "D:\data", then "C:\link\new\x.txt" fails twice, "new\x.txt"
        // collects in the rest, and the answer is "D:\data\new\x.txt". The doubled backslash after
        // a drive's root is removed by StandardPath.
        if (const auto named = nameByHandle(existing))
            return StandardPath(rest.empty() ? *named : concat(*named, L"\\", rest));
        // When even the root is missing there is no link to follow, and the standard form is the
        // answer.
        if (!isMissing(GetLastError()) || existing.size() <= rootSize)
            return isMissing(GetLastError()) ? standard : std::nullopt;
        const std::size_t separator = existing.find_last_of(L'\\');
        const std::wstring_view name = std::wstring_view(existing).substr(separator + 1);
        // The name is a view into the existing part, so the rest must be put together before that
        // part is cut.
        rest = rest.empty() ? std::wstring(name) : concat(name, L"\\", rest);
        // For "C:\a" the separator is at 2 but the root has 3 characters, so "C:\" is kept and
        // tried last.
        existing.resize(std::max(separator, rootSize));
    }
}

} // namespace FileUtils
