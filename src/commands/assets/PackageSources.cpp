#include "commands/assets/PackageSources.h"

#include "core/Win32.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/StandardPath.h"

#include <algorithm>

PackageSources::PackageSources(const std::wstring& packageFolder) : package_(FileUtils::StandardPath(packageFolder)) {}

SourcePlace PackageSources::placeOf(const std::wstring& source)
{
    const auto standard = FileUtils::StandardPath(source);
    if (!package_ || !standard)
        return SourcePlace::Outside;
    const std::wstring relative = FileUtils::GetRelativePath(*package_, *standard);
    if (relative.empty())
        return SourcePlace::Outside;

    // Name by name from the package's folder down: beyond the first name that is missing, nothing can lead away.
    std::wstring path = *package_;
    for (std::wstring_view rest = relative; !rest.empty();) {
        const std::size_t end = std::min(rest.find(L'\\'), rest.size());
        path = FileUtils::JoinPath(path, rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (linkFreeFolders_.contains(path))
            continue;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            break;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return SourcePlace::ThroughLink;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            linkFreeFolders_.insert(path);
    }
    return SourcePlace::InPackage;
}
