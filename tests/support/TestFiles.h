#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// Files for tests, made without the code under test. Whatever fails here throws, which fails the test.
namespace test {

/// A new, empty folder on drive C: that is deleted with its owner.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::wstring& path() const noexcept { return path_; }
    std::wstring operator/(std::wstring_view relative) const { return path_ + L'\\' + std::wstring(relative); }

private:
    std::wstring path_;
};

/// Creates missing folders too, and returns the path.
std::wstring writeFile(const std::wstring& path, std::string_view bytes = {});
std::string readFile(const std::wstring& path);
std::wstring makeFolder(const std::wstring& path);
bool exists(const std::wstring& path);

/// Does not follow links, and does not mind a path that is not there.
void removeTree(const std::wstring& path);

/// The names of what the folder holds, in the file system's order. Empty also when it is missing. Unlike
/// std::filesystem, it can list a drive's root.
std::vector<std::wstring> namesIn(const std::wstring& folder);

/// Every file below the folder, by its relative path, with its content.
using FileTree = std::map<std::wstring, std::string>;
FileTree readTree(const std::wstring& folder);

/// Wine cannot make a junction, but shows a link of its host as a reparse point.
void makeFolderLink(const std::wstring& link, const std::wstring& target);

/// Removes such a link, and never what it leads to, which must still be there.
void removeFolderLink(const std::wstring& link);

/// Changes the host's permissions ("555"), which Wine shows as an access list and enforces.
void setHostMode(const std::wstring& path, std::wstring_view mode);

/// The owner and the access list as the system reads them back, in the system's own notation. Wine keeps of a
/// folder's list only what its Unix mode holds.
std::wstring securityOf(const std::wstring& path);

/// Where the host sees a path of this Wine prefix.
std::wstring hostPath(const std::wstring& path);

/// Starts a program of the host ("/bin/chmod"). Wine cannot wait for one: wait for its effect.
void startHostProgram(const std::wstring& program, const std::wstring& arguments);

/// A file that the build put beside the test program: a DLL, another program, "keys\package.der".
std::wstring builtFile(std::wstring_view name);

/// The same bytes for the same seed; they do not compress.
std::string randomBytes(std::size_t size, unsigned seed = 1);

} // namespace test
