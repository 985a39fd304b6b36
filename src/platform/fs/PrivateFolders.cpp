#include "platform/fs/PrivateFolders.h"

#include "core/FileIO.h"
#include "core/LastError.h"
#include "core/text/StringUtils.h"
#include "platform/fs/FileUtils.h"
#include "platform/system/AccessLists.h"

#include <sddl.h>

#include <atomic>
#include <cwctype>
#include <random>
#include <vector>

namespace {

/// Full control for the system and the administrators, which all within inherit, and nothing from above.
constexpr wchar_t kAdministratorsAlone[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

/// Any of these would let another add to the folder, take away from it, or change who may.
constexpr ACCESS_MASK kChangingRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                        FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                        GENERIC_ALL | MAXIMUM_ALLOWED;

/// Without leave to delete, so that nobody can rename the folder while it is held, and nobody who could already is
/// let in: the open then fails.
constexpr DWORD kHeldSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kCheckingAccess = READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr DWORD kOwningAccess = kCheckingAccess | WRITE_DAC | WRITE_OWNER;

constexpr int kAttempts = 64;
constexpr int kGuessableAttempts = 16;

std::atomic<std::uint32_t> namesMade;

bool failWith(DWORD error)
{
    SetLastError(error);
    return false;
}

bool succeeded(DWORD result)
{
    SetLastError(result);
    return result == ERROR_SUCCESS;
}

/// The account of the process, not of a thread that impersonates another.
class ProcessAccount {
public:
    ProcessAccount()
    {
        UniqueHandle token;
        DWORD size = 0;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()))
            return;
        GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
        buffer_.resize(size);
        if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer_.data(), size, &size))
            buffer_.clear();
    }

    /// Null when the process's token cannot be read.
    PSID sid() const noexcept
    {
        return buffer_.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(buffer_.data())->User.Sid;
    }

private:
    std::vector<BYTE> buffer_;
};

bool isOurs(PSID sid, const ProcessAccount& account)
{
    return IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid) ||
           (account.sid() && EqualSid(sid, account.sid()));
}

/// Deny entries are passed over: they take rights away. An allowing entry of a kind that carries conditions counts as
/// one for somebody else.
bool letsOthersChange(const ACL& list, const ProcessAccount& account)
{
    for (DWORD index = 0; index < list.AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(const_cast<ACL*>(&list), index, &entry))
            return true;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE)
            continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return true;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & kChangingRights) != 0 && !isOurs(const_cast<DWORD*>(&allowed->SidStart), account))
            return true;
    }
    return false;
}

bool isRealFolder(HANDLE folder)
{
    FILE_ATTRIBUTE_TAG_INFO tag{};
    constexpr DWORD kKind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    return GetFileInformationByHandleEx(folder, FileAttributeTagInfo, &tag, sizeof tag) &&
           (tag.FileAttributes & kKind) == FILE_ATTRIBUTE_DIRECTORY;
}

/// A folder and no link, whose owner and access list let nobody but us change it.
bool isOursAlone(HANDLE folder)
{
    if (!isRealFolder(folder))
        return failWith(ERROR_DIRECTORY);

    PSID owner = nullptr;
    ACL* list = nullptr;
    UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
    if (!succeeded(GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                   &owner, nullptr, &list, nullptr, descriptor.put())))
        return false;

    // A folder without a list lets everybody do anything.
    const ProcessAccount account;
    if (!owner || !list || !isOurs(owner, account) || letsOthersChange(*list, account))
        return failWith(ERROR_ACCESS_DENIED);
    return true;
}

/// As StringFromGUID2 writes a GUID: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
bool isUnguessableName(std::wstring_view name)
{
    constexpr std::wstring_view kForm = L"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (name.size() != kForm.size())
        return false;
    for (std::size_t index = 0; index < name.size(); ++index) {
        const bool fits = kForm[index] == L'X' ? std::iswxdigit(name[index]) != 0 : name[index] == kForm[index];
        if (!fits)
            return false;
    }
    return true;
}

UniqueFile openItself(const std::wstring& path, DWORD access)
{
    return openFile(path, access, kHeldSharing, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
}

/// Some systems open what a link leads to even when told not to; they still show the link by its name.
bool isNoLinkByName(const std::wstring& path)
{
    return FileUtils::GetReparsePointState(path, false) == ReparsePointState::None || failWith(ERROR_DIRECTORY);
}

std::optional<PrivateFolder> openChecked(const std::wstring& path, DWORD access)
{
    UniqueFile folder = openItself(path, access);
    if (!folder || !isOursAlone(folder.get()) || !isNoLinkByName(path))
        return std::nullopt;
    return PrivateFolder(path, std::move(folder));
}

/// For a folder that this process has just made and must not keep: only an empty folder, and never what a link that
/// took its place leads to, goes. The caller's error stays.
void removeMadeFolder(const std::wstring& path)
{
    const LastErrorGuard keepLastError;
    const UniqueFile folder = openItself(path, DELETE | FILE_READ_ATTRIBUTES);
    FILE_DISPOSITION_INFO disposal{.DeleteFile = TRUE};
    if (folder && isRealFolder(folder.get()) && isNoLinkByName(path))
        SetFileInformationByHandle(folder.get(), FileDispositionInfo, &disposal, sizeof disposal);
}

/// A folder on a drive that keeps no access lists, made under a name that nobody can guess. Nothing else can be
/// checked there: whatever list it shows lets everybody do anything.
std::optional<PrivateFolder> openUnlisted(const std::wstring& path)
{
    if (!isUnguessableName(FileUtils::GetFileName(path))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    UniqueFile folder = openItself(path, kCheckingAccess);
    if (!folder)
        return std::nullopt;
    if (!isRealFolder(folder.get())) {
        SetLastError(ERROR_DIRECTORY);
        return std::nullopt;
    }
    if (!isNoLinkByName(path))
        return std::nullopt;
    return PrivateFolder(path, std::move(folder));
}

std::optional<PrivateFolder> createUnlisted(const std::wstring& path)
{
    if (!isUnguessableName(FileUtils::GetFileName(path))) {
        SetLastError(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    if (!CreateDirectoryW(path.c_str(), nullptr))
        return std::nullopt;
    std::optional<PrivateFolder> folder = openUnlisted(path);
    if (!folder)
        removeMadeFolder(path);
    return folder;
}

bool createWith(const std::wstring& path, const std::wstring& descriptorText)
{
    UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptorText.c_str(), SDDL_REVISION_1, descriptor.put(),
                                                              nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{.nLength = sizeof attributes, .lpSecurityDescriptor = descriptor.get()};
    return CreateDirectoryW(path.c_str(), &attributes);
}

/// For a process that is no administrator, which must still be able to use what it makes.
std::wstring ownedByProcessAccount()
{
    const ProcessAccount account;
    wchar_t* text = nullptr;
    if (!account.sid() || !ConvertSidToStringSidW(account.sid(), &text))
        return {};
    const UniqueLocal<wchar_t*> owned(text);
    return StringUtils::FormatString(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;%s)", std::wstring(text));
}

std::wstring unguessableName(int)
{
    return StringUtils::CreateGUIDString();
}

std::wstring defaultName(int attempt)
{
    if (attempt >= kGuessableAttempts)
        return unguessableName(attempt);
    std::minstd_rand generator(GetTickCount() * GetCurrentProcessId() + ++namesMade);
    return StringUtils::FormatString(L"ETR%04X.tmp", static_cast<unsigned>(generator() & 0xFFFF));
}

/// Tries another name while one is taken, and tells the naming of each.
std::optional<PrivateFolder> makeNamed(const std::wstring& parent, const WorkFolderNaming& naming,
                                       const std::function<std::wstring(int)>& nameOf,
                                       std::optional<PrivateFolder> (*create)(const std::wstring&))
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::wstring path = FileUtils::JoinPath(parent, nameOf(attempt));
        if (naming.beforeMaking)
            naming.beforeMaking(path);
        if (std::optional<PrivateFolder> folder = create(path))
            return folder;
        const DWORD error = GetLastError();
        if (naming.notMade)
            naming.notMade(path);
        SetLastError(error);
        if (error != ERROR_ALREADY_EXISTS)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

AccessListCopy PrivateFolder::takeSecurityOf(const std::wstring& source) const
{
    PSID owner = nullptr;
    PSID group = nullptr;
    ACL* list = nullptr;
    UniqueLocal<PSECURITY_DESCRIPTOR> descriptor;
    constexpr SECURITY_INFORMATION kParts =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (!succeeded(GetNamedSecurityInfoW(source.c_str(), SE_FILE_OBJECT, kParts, &owner, &group, &list, nullptr,
                                         descriptor.put())))
        return AccessListCopy::ReadFailed;

    constexpr SECURITY_INFORMATION kProtected = PROTECTED_DACL_SECURITY_INFORMATION;
    DWORD result = SetSecurityInfo(handle_.get(), SE_FILE_OBJECT, kParts | kProtected, owner, group, list, nullptr);
    if (result == ERROR_INVALID_OWNER)
        result = SetSecurityInfo(handle_.get(), SE_FILE_OBJECT,
                                 GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | kProtected, nullptr, group,
                                 list, nullptr);
    return succeeded(result) ? AccessListCopy::Done : AccessListCopy::WriteFailed;
}

bool PrivateFolder::hide() const
{
    FILE_BASIC_INFO information{};
    if (!GetFileInformationByHandleEx(handle_.get(), FileBasicInfo, &information, sizeof information))
        return false;
    // Times of 0 stay as they are.
    FILE_BASIC_INFO hidden{.FileAttributes = information.FileAttributes | FILE_ATTRIBUTE_HIDDEN};
    return SetFileInformationByHandle(handle_.get(), FileBasicInfo, &hidden, sizeof hidden);
}

bool keepsAccessLists(const std::wstring& folder)
{
    const UniqueFile handle =
        openFile(folder, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    DWORD flags = 0;
    if (!handle || !GetVolumeInformationByHandleW(handle.get(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
        return true;
    return (flags & FILE_PERSISTENT_ACLS) != 0;
}

std::optional<PrivateFolder> createPrivateFolder(const std::wstring& path)
{
    if (!createWith(path, kAdministratorsAlone)) {
        const std::wstring owned = GetLastError() == ERROR_INVALID_OWNER ? ownedByProcessAccount() : std::wstring();
        if (owned.empty() || !createWith(path, owned))
            return std::nullopt;
    }
    std::optional<PrivateFolder> folder = openChecked(path, kOwningAccess);
    if (!folder)
        removeMadeFolder(path);
    return folder;
}

std::optional<PrivateFolder> openPrivateFolder(const std::wstring& path)
{
    return openChecked(path, kCheckingAccess);
}

bool removeEmptyPrivateFolder(const std::wstring& path)
{
    const std::optional<PrivateFolder> folder = openChecked(path, kCheckingAccess | DELETE);
    FILE_DISPOSITION_INFO disposal{.DeleteFile = TRUE};
    return folder && SetFileInformationByHandle(folder->handle_.get(), FileDispositionInfo, &disposal, sizeof disposal);
}

std::optional<PrivateFolder> makeWorkFolder(const std::wstring& parent, const WorkFolderNaming& naming)
{
    return makeNamed(parent, naming, naming.nameOf ? naming.nameOf : defaultName, createPrivateFolder);
}

std::optional<PrivateFolder> makeUnlistedWorkFolder(const std::wstring& parent, const WorkFolderNaming& naming)
{
    if (keepsAccessLists(parent)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return std::nullopt;
    }
    return makeNamed(parent, naming, unguessableName, createUnlisted);
}

std::optional<PrivateFolder> createWorkFolder(const std::wstring& path)
{
    const std::optional<std::wstring> parent = FileUtils::GetParentDirectory(path);
    return !parent || keepsAccessLists(*parent) ? createPrivateFolder(path) : createUnlisted(path);
}

std::optional<PrivateFolder> openWorkFolder(const std::wstring& path)
{
    const std::optional<std::wstring> parent = FileUtils::GetParentDirectory(path);
    return !parent || keepsAccessLists(*parent) ? openPrivateFolder(path) : openUnlisted(path);
}
