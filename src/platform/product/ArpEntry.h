#pragma once

#include "core/ClientMode.h"
#include "core/JVProperty.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A product's entry in the system's list of installed programs (Add/Remove Programs). Nothing here logs.

/// The values that a product's description gives under "AddRemoveInfo.", in the order in which they are written.
constexpr std::array<std::wstring_view, 7> kArpDisplayValueNames = {
    L"DisplayName", L"DisplayIcon", L"DisplayVersion", L"URLInfoAbout", L"URLUpdateInfo", L"HelpLink", L"Comments",
};

struct ArpEntry {
    /// By the names above, localised and expanded. One that is empty or missing is not written.
    PropertyMap displayValues;

    std::wstring tirskVersion;
    std::wstring installLocation;

    // What the uninstaller is told.
    std::wstring sapCode;
    std::wstring requestedVersion;
    std::wstring platform;
    bool isNonVyProduct = false;
    std::wstring productName; ///< "EsdDisplayName", or else "name".
    ClientMode clientMode = ClientMode::Deployment;
};

/// Stops at the first failure. Values that are not written again stay.
bool writeArpEntry(const std::wstring& keyName, const ArpEntry& entry);

/// The entry must exist.
bool setArpEstimatedSize(const std::wstring& keyName, std::uint64_t bytes);

/// False also when there is no such entry.
bool deleteArpEntry(const std::wstring& keyName);

/// The name of a build's entry: the code, the version with "_" for ".", and a word for a platform that is not x64.
std::wstring arpKeyName(std::wstring_view sapCode, std::wstring_view version, std::wstring_view platform);

/// A build that is listed by an entry of this library's writing.
struct ArpListedBuild {
    std::wstring keyName;
    std::wstring version;
    std::wstring platform;
};

/// The entries of the product that this library wrote: named for the build that their uninstall command names, with
/// the command that writeArpEntry writes. Any other entry, whoever wrote it, is not one of them.
std::vector<ArpListedBuild> findOwnArpEntries(std::wstring_view sapCode);

/// An entry's values as they were read, to be written back as they were.
struct SavedArpEntry {
    struct Value {
        std::wstring name;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
    };

    std::wstring keyName;
    std::vector<Value> values;
};

/// Empty when there is no such entry, or it cannot be read whole.
std::optional<SavedArpEntry> saveArpEntry(const std::wstring& keyName);

/// Stops at the first failure.
bool restoreArpEntry(const SavedArpEntry& saved);
