#pragma once

#include "core/LastError.h"
#include "core/Win32.h"

#include <type_traits>
#include <utility>

/// Owns a Windows handle or allocation, and gives it to `Close` without changing the thread's last error.
/// Null and INVALID_HANDLE_VALUE both mean "nothing", so the result of any creating call can be adopted and tested.
template <typename Handle, auto Close>
class UniqueResource {
public:
    UniqueResource() noexcept = default;
    explicit UniqueResource(Handle handle) noexcept : handle_(handle) {}
    UniqueResource(UniqueResource&& other) noexcept : handle_(other.release()) {}
    ~UniqueResource() { reset(); }

    UniqueResource& operator=(UniqueResource&& other) noexcept
    {
        reset(other.release());
        return *this;
    }

    explicit operator bool() const noexcept
    {
        if constexpr (std::is_same_v<Handle, HANDLE>)
            return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE;
        else
            return handle_ != Handle{};
    }

    Handle get() const noexcept { return handle_; }

    /// The address for a call that hands out a new resource. What was held is closed first.
    Handle* put() noexcept
    {
        reset();
        return &handle_;
    }

    [[nodiscard]] Handle release() noexcept { return std::exchange(handle_, Handle{}); }

    void reset(Handle replacement = Handle{}) noexcept
    {
        if (*this) {
            const LastErrorGuard keepLastError;
            Close(handle_);
        }
        handle_ = replacement;
    }

private:
    Handle handle_{};
};

using UniqueHandle = UniqueResource<HANDLE, CloseHandle>;
using UniqueFile = UniqueHandle;
using UniqueFind = UniqueResource<HANDLE, FindClose>;
using UniqueKey = UniqueResource<HKEY, RegCloseKey>;
using UniqueModule = UniqueResource<HMODULE, FreeLibrary>;

template <typename Pointer>
using UniqueLocal = UniqueResource<Pointer, LocalFree>;

template <typename Pointer>
using UniqueCoTaskMemory = UniqueResource<Pointer, CoTaskMemFree>;
