#pragma once

#include "core/Handles.h"

#include <optional>
#include <string>
#include <vector>

// What the other files of this folder ask the system. Nothing here logs; a failure leaves its system error.

struct ProcessEntry {
    DWORD id = 0;
    std::wstring imageName;

    bool isShell() const noexcept;
};

UniqueHandle takeProcessSnapshot();

/// Empty only on failure, since this process is always among them.
std::vector<ProcessEntry> listProcesses(const UniqueHandle& snapshot = takeProcessSnapshot());

constexpr DWORD kInspectProcess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

UniqueHandle openProcess(DWORD id, DWORD access);
UniqueHandle openToken(HANDLE process, DWORD access);
UniqueHandle duplicatePrimaryToken(HANDLE token, DWORD access);

/// The token must allow TOKEN_ADJUST_PRIVILEGES. True also when it does not hold the privilege.
bool setPrivilege(const UniqueHandle& token, const wchar_t* name, bool enable);

std::optional<std::wstring> imagePathOf(const UniqueHandle& process);

/// The files of its 32-bit and 64-bit modules, the program first.
std::vector<std::wstring> modulePathsOf(const UniqueHandle& process);
