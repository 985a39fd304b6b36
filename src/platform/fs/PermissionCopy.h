#pragma once

#include <functional>
#include <string>

// Copies that keep the access lists of their sources, for backing up folders and restoring them.
// A list that cannot be copied is only a warning.

struct CopyControl {
    /// Asked before each entry of a folder. A copy that is stopped is partial, and counts as a success.
    std::function<bool()> shouldStop;
    bool continueOnError = false;
};

struct [[nodiscard]] CopyOutcome {
    /// Names the last entry that failed, and why. Empty on success.
    std::wstring errorText;

    explicit operator bool() const noexcept { return errorText.empty(); }
};

CopyOutcome copyFileWithPermissions(const std::wstring& source, const std::wstring& target);

/// Merges the source's content into the target, which is created when it is missing.
CopyOutcome copyDirectoryWithPermissions(const std::wstring& source, const std::wstring& target,
                                         const CopyControl& control = {});

/// By the kind of the source. A file whose target is an existing folder goes into that folder.
CopyOutcome copyPathWithPermissions(const std::wstring& source, const std::wstring& target,
                                    const CopyControl& control = {});
