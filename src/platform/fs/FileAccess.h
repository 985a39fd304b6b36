#pragma once

#include "core/Win32.h"

#include <string>

// Each adds one full-access entry, which files and sub-folders inherit. A failure leaves its system error.

bool grantAccess(const std::wstring& path, PSID trustee);
bool grantWellKnownSidAccess(WELL_KNOWN_SID_TYPE trustee, const std::wstring& path);
bool grantAdministratorsAccess(const std::wstring& path);

enum class AccessListCopy { Done, ReadFailed, WriteFailed };

/// Gives the target the source's access list, and stops it inheriting from its parent.
AccessListCopy copyAccessList(const std::wstring& source, const std::wstring& target);

/// A path whose existence may not be asked for is opened to the administrators, and taken to exist.
bool existsAfterRepair(const std::wstring& path);

/// Runs the step, and when that is denied access and the administrators can be granted it on `path`, runs it again.
/// A failure leaves the step's system error, never the grant's.
template <typename Step>
bool withAccessRepair(const std::wstring& path, Step step)
{
    if (step())
        return true;
    if (GetLastError() != ERROR_ACCESS_DENIED)
        return false;
    if (grantAdministratorsAccess(path))
        return step();
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
}
