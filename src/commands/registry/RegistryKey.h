#pragma once

#include "core/Handles.h"
#include "core/log/LogChannel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The numbers stand for the roots in the log and in error details.
enum class RegistryRoot : std::uint32_t {
    Classes = 0,
    CurrentUser = 1,
    LocalMachine = 2,
    Users = 3,
    CurrentConfig = 4
};

HKEY getRegistryRootKey(RegistryRoot root) noexcept;

/// Only the full names count, in capitals: "HKEY_LOCAL_MACHINE".
std::optional<RegistryRoot> registryRootCodeFromName(std::wstring_view name) noexcept;
std::wstring_view registryRootNameFromCode(RegistryRoot root) noexcept;

struct RegistryPathParts {
    std::wstring rootName;
    std::wstring subKey; ///< Empty when nothing but backslashes follows the root.
};

RegistryPathParts splitRegistryPath(std::wstring_view path);

/// Names a key, which need not exist.
struct RegistryKey {
    RegistryRoot root;
    std::wstring subKey;
    bool is64 = false;

    /// As a manifest writes it.
    std::wstring path() const;

    /// "2" for HKEY_LOCAL_MACHINE.
    std::wstring rootCode() const;

    /// The parent of a top-level key is the root itself, which has an empty sub key.
    RegistryKey parent() const;
    RegistryKey child(std::wstring_view name) const;

    LSTATUS open(REGSAM access, UniqueKey& handle) const;

    /// Opens the key for full access, creating it and its ancestors as needed.
    LSTATUS create(UniqueKey& handle) const;

    /// Takes the key's values with it, and fails while it has sub keys.
    LSTATUS remove() const;
};

/// Empty, and logged, unless the path has a known root and a sub key.
std::optional<RegistryKey> parseRegistryKey(const std::wstring& path, bool is64, const LogChannel& log,
                                            LogFormat<> invalidRoot = L"Invalid registry root is specified");
