#pragma once

#include "core/LastError.h"
#include "core/Win32.h"

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

/// COM on this thread for the length of a scope. Declare it before the objects that need it.
class ComApartment {
public:
    explicit ComApartment(DWORD model = COINIT_APARTMENTTHREADED) noexcept : result_(CoInitializeEx(nullptr, model)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    ~ComApartment()
    {
        const LastErrorGuard keepLastError;
        if (SUCCEEDED(result_))
            CoUninitialize();
    }

    /// A client's thread that lives in the other kind of apartment can use COM all the same.
    bool isUsable() const noexcept { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const noexcept { return result_; }

private:
    HRESULT result_;
};

/// Sets up the whole process's COM security. It is no failure when somebody has done so before.
inline HRESULT ensureComSecurity(DWORD authenticationLevel) noexcept
{
    const HRESULT result = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, authenticationLevel,
                                                RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    return result == RPC_E_TOO_LATE ? S_OK : result;
}
