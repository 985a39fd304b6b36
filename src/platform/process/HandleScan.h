#pragma once

#include "core/Handles.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct OpenHandle {
    DWORD processId = 0;
    HANDLE value = nullptr; ///< Means something only in that process.
};

struct OpenFileName {
    DWORD processId = 0;
    std::wstring path;
};

/// Every handle of every process, at this moment.
std::optional<std::vector<OpenHandle>> listOpenHandles();

/// Empty unless the handle is to a file or folder on a disk. May never return.
std::optional<std::wstring> pathOfHandle(const OpenHandle& handle);

using HandleLookUp = std::function<std::optional<std::wstring>(const OpenHandle&)>;

constexpr std::chrono::milliseconds kLookUpLimit{250};

/// Looks the handles up on another thread. One that takes longer than the limit is left behind with its thread, and a
/// new thread takes the rest; so `lookUp` must own all that it uses.
std::vector<OpenFileName> lookUpHandles(std::vector<OpenHandle> handles, HandleLookUp lookUp = pathOfHandle);
