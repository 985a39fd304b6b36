#include "platform/fs/PermissionCopy.h"

#include "core/log/LogChannel.h"
#include "core/text/Strings.h"
#include "platform/fs/FileIdentity.h"
#include "platform/fs/FileOperations.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/system/ErrorText.h"

namespace {

constexpr LogChannel kLog{L"Felko", L"FelkoHelperUtilsWin"};

CopyOutcome failure(const std::wstring& source, const std::wstring& target, DWORD error = GetLastError())
{
    return {concat(L"Source: ", source, L"; Destination: ", target, L"; ErrorString: ", win32ErrorText(error))};
}

void copyPermissions(const std::wstring& source, const std::wstring& target)
{
    if (!FileUtils::CopySecurityDescriptor(source, target))
        kLog.warn(L"Copy Permissions failed for Source: %s, Destination: %s", source, target);
}

void logFileFailure(const std::wstring& source, const std::wstring& target)
{
    kLog.warn(L"CopyFile failed for Source: %s, Destination: %s", source, target);
}

class FolderCopy {
public:
    explicit FolderCopy(const CopyControl& control) : control_(control) {}

    CopyOutcome run(const std::wstring& source, const std::wstring& target)
    {
        CopyOutcome outcome = copyFolder(FolderTrail(source), target);
        return stopped_ ? CopyOutcome() : outcome;
    }

private:
    CopyOutcome copyFolder(const FolderTrail& trail, const std::wstring& target)
    {
        const std::wstring& source = trail.folder();
        const auto entries = listDirectory(source);
        if (!entries && !(trail.isStart() && isPathMissing(source)))
            return failure(source, target);

        CopyOutcome outcome = ensureDirectory(target) ? CopyOutcome() : failure(source, target);
        if (!entries)
            return outcome;

        for (const DirectoryEntry& entry : *entries) {
            if ((!outcome && !control_.continueOnError) || isStopped())
                return outcome;
            if (CopyOutcome copied = copyEntry(trail, target, entry); !copied)
                outcome = std::move(copied);
        }
        // Last, since the source's list may not let us add to the copy.
        if (outcome)
            copyPermissions(source, target);
        return outcome;
    }

    CopyOutcome copyEntry(const FolderTrail& trail, const std::wstring& target, const DirectoryEntry& entry)
    {
        const std::wstring from = appendPath(trail.folder(), entry.name);
        const std::wstring to = appendPath(target, entry.name);
        if (!entry.isFolder()) {
            CopyOutcome outcome = copyFileWithPermissions(from, to);
            if (!outcome)
                logFileFailure(from, to);
            return outcome;
        }

        const FolderTrail inner(trail, from, entry);
        CopyOutcome outcome = inner.isLoop() ? CopyOutcome() : copyFolder(inner, to);
        if (!outcome)
            kLog.warn(L"CopyDirectory failed for Source: %s, Destination: %s", trail.folder(), target);
        return outcome;
    }

    bool isStopped()
    {
        stopped_ = stopped_ || (control_.shouldStop && control_.shouldStop());
        return stopped_;
    }

    const CopyControl& control_;
    bool stopped_ = false;
};

} // namespace

CopyOutcome copyFileWithPermissions(const std::wstring& source, const std::wstring& target)
{
    if (!copyFileEx(source, target, FileOpFlags::Overwrite | FileOpFlags::RepairAccess)) {
        logFileFailure(source, target);
        return failure(source, target);
    }
    copyPermissions(source, target);
    return {};
}

CopyOutcome copyDirectoryWithPermissions(const std::wstring& source, const std::wstring& target,
                                         const CopyControl& control)
{
    return FolderCopy(control).run(source, target);
}

CopyOutcome copyPathWithPermissions(const std::wstring& source, const std::wstring& target, const CopyControl& control)
{
    if (FileUtils::IsDirectory(source))
        return copyDirectoryWithPermissions(source, target, control);
    const bool intoFolder = FileUtils::IsDirectory(target);
    return copyFileWithPermissions(source, intoFolder ? appendPath(target, FileUtils::GetFileName(source)) : target);
}
