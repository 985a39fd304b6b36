#pragma once

#include "core/Handles.h"

#include <aclapi.h>

/// A built-in group or account.
class WellKnownSid {
public:
    /// False afterwards when the system knows no such SID; its error is left for the caller.
    explicit WellKnownSid(WELL_KNOWN_SID_TYPE type) noexcept
    {
        DWORD size = sizeof sid_;
        isValid_ = CreateWellKnownSid(type, nullptr, sid_, &size);
    }

    explicit operator bool() const noexcept { return isValid_; }
    PSID get() noexcept { return sid_; }

private:
    alignas(SID) BYTE sid_[SECURITY_MAX_SID_SIZE];
    bool isValid_;
};

/// Makes a copy of the list in which the trustee has exactly this access, for children to inherit.
/// Answers a system error.
inline DWORD mergeAccessEntry(ACL* entries, PSID trustee, ACCESS_MASK access, UniqueLocal<ACL*>& merged) noexcept
{
    EXPLICIT_ACCESSW entry{
        .grfAccessPermissions = access,
        .grfAccessMode = SET_ACCESS,
        .grfInheritance = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
        .Trustee = {.TrusteeForm = TRUSTEE_IS_SID,
                    .TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP,
                    .ptstrName = static_cast<wchar_t*>(trustee)},
    };
    return SetEntriesInAclW(1, &entry, entries, merged.put());
}
