#include "support/DriveWithoutLists.h"

#include "core/FileIO.h"
#include "core/Handles.h"
#include "core/text/Strings.h"
#include "support/ImportSlot.h"
#include "support/TestFiles.h"
#include "support/Waiting.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <optional>
#include <stdexcept>

// An "__imp_" symbol is the pointer through which this program calls an imported function.
// Declared as a variable, it can be exchanged, which redirects the calls that go through it.
extern decltype(&GetVolumeInformationByHandleW) volumeReader asm("__imp_GetVolumeInformationByHandleW");
extern decltype(&GetSecurityInfo) securityReader asm("__imp_GetSecurityInfo");
extern decltype(&GetNamedSecurityInfoW) namedSecurityReader asm("__imp_GetNamedSecurityInfoW");

namespace test {
namespace {

/// What Windows gives for an object on a file system that keeps no security: the world owns it and may do anything.
constexpr wchar_t kWorldSecurity[] = L"O:WDG:WDD:(A;;FA;;;WD)";

// Has the form "Y:\" while a drive exists. It must be set before any path is compared, since an
// empty root is a prefix of every path.
std::wstring driveRoot;
decltype(&GetVolumeInformationByHandleW) realVolumeReader;
decltype(&GetSecurityInfo) realSecurityReader;
decltype(&GetNamedSecurityInfoW) realNamedSecurityReader;

bool liesOnTheDrive(std::wstring_view path)
{
    // GetFinalPathNameByHandleW puts this prefix before its answer, so "\\?\Y:\a" is compared as
    // "Y:\a".
    constexpr std::wstring_view kLongForm = L"\\\\?\\";
    if (path.starts_with(kLongForm))
        path.remove_prefix(kLongForm.size());
    return path.size() >= driveRoot.size() && equalsNoCase(path.substr(0, driveRoot.size()), driveRoot);
}

bool handleLiesOnTheDrive(HANDLE handle)
{
    wchar_t path[MAX_PATH * 4]{};
    const DWORD length = GetFinalPathNameByHandleW(handle, path, std::size(path), FILE_NAME_NORMALIZED);
    // Zero means failure, and a length beyond the buffer means that the path did not fit; either
    // counts as not on the drive.
    return length > 0 && length < std::size(path) && liesOnTheDrive(path);
}

bool nameLiesOnTheDrive(const wchar_t* name)
{
    wchar_t path[MAX_PATH * 4]{};
    // Resolves relative names and ".." without opening anything, so the name need not exist.
    const DWORD length = GetFullPathNameW(name, std::size(path), path, nullptr);
    return length > 0 && length < std::size(path) && liesOnTheDrive(path);
}

BOOL WINAPI volumeWithoutLists(HANDLE file, LPWSTR name, DWORD nameSize, LPDWORD serial, LPDWORD componentLength,
                               LPDWORD flags, LPWSTR fileSystem, DWORD fileSystemSize)
{
    const BOOL answered =
        realVolumeReader(file, name, nameSize, serial, componentLength, flags, fileSystem, fileSystemSize);
    // Only the flag for access lists is cleared, and only in an answer that succeeded and was
    // asked for flags; name, serial number and the rest stay real.
    if (answered && flags && handleLiesOnTheDrive(file))
        *flags &= ~DWORD{FILE_PERSISTENT_ACLS};
    return answered;
}

/// Each part that is asked for points into the descriptor, which the caller frees.
DWORD worldSecurity(PSID* owner, PSID* group, PACL* list, PACL* auditList, PSECURITY_DESCRIPTOR* descriptor)
{
    // The parts to return are chosen by which pointers are given, not by the caller's mask.
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kWorldSecurity, SDDL_REVISION_1, &made, nullptr))
        return GetLastError();
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    if (owner)
        GetSecurityDescriptorOwner(made, owner, &defaulted);
    if (group)
        GetSecurityDescriptorGroup(made, group, &defaulted);
    if (list)
        GetSecurityDescriptorDacl(made, &present, list, &defaulted);
    // The descriptor's text has no audit list.
    if (auditList)
        *auditList = nullptr;
    *descriptor = made;
    return ERROR_SUCCESS;
}

DWORD WINAPI securityOfHandle(HANDLE object, SE_OBJECT_TYPE type, SECURITY_INFORMATION parts, PSID* owner, PSID* group,
                              PACL* list, PACL* auditList, PSECURITY_DESCRIPTOR* descriptor)
{
    // Without a place for the descriptor the caller could not free it, so such a call goes to the
    // real function.
    if (type == SE_FILE_OBJECT && descriptor && handleLiesOnTheDrive(object))
        return worldSecurity(owner, group, list, auditList, descriptor);
    return realSecurityReader(object, type, parts, owner, group, list, auditList, descriptor);
}

DWORD WINAPI securityOfName(LPCWSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION parts, PSID* owner, PSID* group,
                            PACL* list, PACL* auditList, PSECURITY_DESCRIPTOR* descriptor)
{
    if (type == SE_FILE_OBJECT && descriptor && nameLiesOnTheDrive(name))
        return worldSecurity(owner, group, list, auditList, descriptor);
    return realNamedSecurityReader(name, type, parts, owner, group, list, auditList, descriptor);
}

struct StandIns {
    ImportSlot<decltype(&GetVolumeInformationByHandleW)> volumes{volumeReader, volumeWithoutLists, realVolumeReader};
    ImportSlot<decltype(&GetSecurityInfo)> handles{securityReader, securityOfHandle, realSecurityReader};
    ImportSlot<decltype(&GetNamedSecurityInfoW)> names{namedSecurityReader, securityOfName, realNamedSecurityReader};
};
// Filled only while the drive is in use; emptying it destroys all three slots together.
std::optional<StandIns> standIns;

wchar_t freeLetter()
{
    const DWORD used = GetLogicalDrives();
    // Tries Y down to N. Bit 0 stands for A, so Y is free when bit 24 is clear.
    for (wchar_t letter = L'Y'; letter > L'M'; --letter) {
        if ((used & (1U << (letter - L'A'))) == 0)
            return letter;
    }
    throw std::runtime_error("no drive letter is free");
}

bool isFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isSeenOnTheDrive(const std::wstring& path)
{
    // A folder can be opened only with FILE_FLAG_BACKUP_SEMANTICS.
    const UniqueFile folder(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return folder && handleLiesOnTheDrive(folder.get());
}

void runOnHost(const std::wstring& script)
{
    const TempFolder signal;
    // The marker file is written only when the whole script has succeeded, so a failed command
    // shows as a wait that runs out. The script stands within double quotes and must therefore
    // quote its own paths with single ones.
    startHostProgram(L"/bin/sh", concat(L"-c \"", script, L" && : >'", hostPath(signal.path()), L"/done'\""));
    if (!eventually([&] { return exists(signal / L"done"); }))
        throw std::runtime_error("the host did not run " + toUTF8String(script));
}

} // namespace

DriveWithoutLists::DriveWithoutLists()
{
    const wchar_t letter = freeLetter();
    root_ = concat(std::wstring(1, letter), L":\\");
    // The prefix's drives are links in its "dosdevices", beside the system drive's.
    const std::wstring systemDrive = hostPath(L"C:\\");
    constexpr std::wstring_view kDevices = L"/dosdevices";
    // From "/p/dosdevices/c:" this keeps "/p/dosdevices". For the letter Y the folder is then
    // "/p/without-lists-Y" and the link "/p/dosdevices/y:".
    const std::wstring devices = systemDrive.substr(0, systemDrive.find(kDevices) + kDevices.size());
    hostFolder_ = concat(devices.substr(0, devices.rfind(L'/')), L"/without-lists-", std::wstring(1, letter));
    hostLink_ = concat(devices, L"/", std::wstring(1, static_cast<wchar_t>(towlower(letter))), L":");
    // What an earlier run left under the same name is removed first. With -n an existing link is
    // replaced itself, instead of a new one being made inside the folder it points to.
    runOnHost(concat(L"rm -rf '", hostFolder_, L"' && mkdir -m 777 '", hostFolder_, L"' && ln -sfn '", hostFolder_,
                     L"' '", hostLink_, L"'"));
    // Wine looks at its drives afresh only once a second, and until then names what lies there by another drive.
    driveRoot = root_;
    if (!eventually([&] { return isFolder(root_) && isSeenOnTheDrive(root_); }))
        throw std::runtime_error("the drive did not appear");
    standIns.emplace();
}

DriveWithoutLists::~DriveWithoutLists()
{
    standIns.reset();
    driveRoot.clear();
    try {
        runOnHost(concat(L"rm -f '", hostLink_, L"' && rm -rf '", hostFolder_, L"'"));
    } catch (const std::exception&) {
        // The prefix goes with the suite.
    }
}

} // namespace test
