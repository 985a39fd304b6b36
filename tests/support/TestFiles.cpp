/*
 * Gives tests their files, folders, links and permissions, straight from the system's calls.
 * Failures go through require(), which throws with the text of the last Windows error. What
 * Windows calls cannot do under Wine is handed to programs of the host: hostPath() translates the
 * path, startHostProgram() starts the program without waiting, and eventually() polls until the
 * effect shows. The deleting functions ignore errors, so that cleaning up does not throw.
 */
#include "support/TestFiles.h"

#include "core/FileIO.h"
#include "core/NativeLibrary.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "support/Waiting.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace test {
namespace {

void require(bool succeeded, std::wstring_view what)
{
    if (!succeeded)
        throw std::runtime_error(toUTF8String(concat(what, L": ", StringUtils::GetLastErrorString())));
}

// A path without a separator comes back unchanged, which ends the recursion of makeFolder():
// "C:\a" gives "C:", and "C:" gives "C:" again.
std::wstring parentOf(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L"\\/"));
}

bool isRealFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A missing path gives INVALID_FILE_ATTRIBUTES, in which every bit is set, the one for reparse
    // points too. So it fails this comparison just as a link does.
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY;
}

std::vector<std::wstring> entriesOf(const std::wstring& folder)
{
    std::vector<std::wstring> paths;
    std::error_code ignored;
    // With an error code the iterator does not throw for a folder that cannot be opened but yields
    // nothing, so the list is empty.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        paths.push_back(entry.path());
    return paths;
}

void addFiles(FileTree& tree, const std::wstring& folder, std::size_t rootLength)
{
    for (const std::wstring& path : entriesOf(folder)) {
        // A link to a folder meets neither condition and is left out, so a link that leads back up
        // cannot cause endless recursion.
        if (isRealFolder(path))
            addFiles(tree, path, rootLength);
        else if (!PathIsDirectoryW(path.c_str()))
            tree[path.substr(rootLength + 1)] = readFile(path);
    }
}

} // namespace

// Eight characters of a new GUID keep the folders of tests apart that run at the same time.
TempFolder::TempFolder() : path_(makeFolder(L"C:\\tests\\" + StringUtils::CreateGUIDString().substr(1, 8))) {}

TempFolder::~TempFolder()
{
    removeTree(path_);
}

std::wstring writeFile(const std::wstring& path, std::string_view bytes)
{
    makeFolder(parentOf(path));
    const UniqueFile file = createForWriting(path);
    require(file && writeAll(file, bytes), L"cannot write " + path);
    return path;
}

std::string readFile(const std::wstring& path)
{
    auto bytes = readAll(openForReading(path));
    require(bytes.has_value(), L"cannot read " + path);
    return std::move(*bytes);
}

std::wstring makeFolder(const std::wstring& path)
{
    if (!exists(path)) {
        if (parentOf(path) != path)
            makeFolder(parentOf(path));
        // Someone else may create the folder between the check and this call. That makes the call
        // fail, but the folder is there, which is all that counts.
        require(CreateDirectoryW(path.c_str(), nullptr) || exists(path), L"cannot create " + path);
    }
    return path;
}

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void removeTree(const std::wstring& path)
{
    // The entries are listed in full before the first is deleted, so deleting does not disturb the
    // listing. A link is not a real folder, so what it leads to stays untouched.
    if (isRealFolder(path))
        std::ranges::for_each(entriesOf(path), removeTree);
    // DeleteFileW refuses a read-only file, so the attribute goes first.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // DeleteFileW fails for a folder, and RemoveDirectoryW then takes it, which works once it is
    // empty.
    if (!DeleteFileW(path.c_str()))
        RemoveDirectoryW(path.c_str());
}

FileTree readTree(const std::wstring& folder)
{
    FileTree tree;
    addFiles(tree, folder, folder.size());
    return tree;
}

void makeFolderLink(const std::wstring& link, const std::wstring& target)
{
    makeFolder(parentOf(link));
    startHostProgram(L"/bin/ln", concat(L"-s \"", hostPath(target), L"\" \"", hostPath(link), L"\""));
    require(eventually([&] { return exists(link); }), L"cannot link " + link);
}

void removeFolderLink(const std::wstring& link)
{
    startHostProgram(L"/bin/rm", concat(L"-f \"", hostPath(link), L"\""));
    require(eventually([&] { return !exists(link); }), L"cannot remove the link " + link);
}

void setHostMode(const std::wstring& path, std::wstring_view mode)
{
    // A changed mode cannot be seen by polling for the path, so the shell creates "done" in a
    // folder of its own after chmod, and because of "&&" only if chmod succeeded.
    const TempFolder signal;
    startHostProgram(L"/bin/sh", concat(L"-c \"chmod ", mode, L" '", hostPath(path), L"' && : >'",
                                        hostPath(signal.path()), L"/done'\""));
    require(eventually([&] { return exists(signal / L"done"); }), L"cannot change the mode of " + path);
}

std::wstring securityOf(const std::wstring& path)
{
    UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
    constexpr SECURITY_INFORMATION kParts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    require(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, kParts, nullptr, nullptr, nullptr, nullptr,
                                  descriptor.put()) == ERROR_SUCCESS,
            L"cannot read the access list of " + path);
    wchar_t* text = nullptr;
    require(
        ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.get(), SDDL_REVISION_1, kParts, &text, nullptr),
        L"cannot write out the access list of " + path);
    // Frees the system's buffer at the end of the function, after the returned string has been
    // copied from it.
    const UniqueLocal<wchar_t*> owned(text);
    return text;
}

std::vector<std::wstring> namesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry{};
    const UniqueResource<HANDLE, FindClose> search(FindFirstFileW((folder + L"\\*").c_str(), &entry));
    for (bool found = search.get() != INVALID_HANDLE_VALUE; found; found = FindNextFileW(search.get(), &entry)) {
        if (std::wstring_view(entry.cFileName) != L"." && std::wstring_view(entry.cFileName) != L"..")
            names.emplace_back(entry.cFileName);
    }
    return names;
}

std::wstring hostPath(const std::wstring& path)
{
    // Wine's kernel32 has this export and that of Windows does not, so on Windows the path stays
    // null and require() throws.
    const auto translate = findExport<char*(const wchar_t*)>(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name");
    char* const translated = translate ? translate(path.c_str()) : nullptr;
    require(translated, L"no host path for " + path);
    std::wstring result = fromUTF8String(translated);
    // The name lies on the process heap and belongs to the caller, so it is freed once it has been
    // converted.
    HeapFree(GetProcessHeap(), 0, translated);
    return result;
}

void startHostProgram(const std::wstring& program, const std::wstring& arguments)
{
    // Reaches the host's root through drive Z:, so "/bin/ln" becomes "Z:\bin\ln". The command line
    // keeps the host's own spelling.
    const std::wstring file = L"Z:" + replaceAll(program, L"/", L"\\");
    // Not const, because CreateProcessW may write to the buffer of the command line.
    std::wstring command = concat(program, L" ", arguments);
    STARTUPINFOW startup{.cb = sizeof startup};
    PROCESS_INFORMATION process{};
    require(
        CreateProcessW(file.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process),
        L"cannot start " + program);

    // For a program of the host, Wine hands back no process and leaves the thread's handle undefined: closing it
    // could close any handle of this process.
    if (!process.hProcess)
        return;
    const UniqueHandle handles[] = {UniqueHandle(process.hProcess), UniqueHandle(process.hThread)};
}

std::wstring builtFile(std::wstring_view name)
{
    static const std::wstring folder = [] {
        wchar_t program[MAX_PATH]{};
        GetModuleFileNameW(nullptr, program, std::size(program));
        return std::wstring(parentOf(program));
    }();
    return concat(folder, L"\\", name);
}

std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937_64 generator(seed);
    // The division rounds down, so one more word covers the rest: 10 bytes take 10 / 8 + 1 = 2
    // words, of which the first 10 bytes are used. Size 0 still has a valid pointer.
    std::vector<std::uint64_t> words(size / sizeof(std::uint64_t) + 1);
    std::ranges::generate(words, std::ref(generator));
    return {reinterpret_cast<const char*>(words.data()), size};
}

} // namespace test
