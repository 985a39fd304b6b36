#pragma once

#include <map>
#include <string>
#include <vector>

/// The block that opens a log file after a rotation.
struct LogHeaderInfo {
    std::wstring title;
    std::map<std::wstring, std::wstring> entries;
    std::wstring footer;

    /// Asks the log target to merge this block into its own, and to write that.
    bool updateStored = false;

    /// Takes over all that the other block says.
    void update(const LogHeaderInfo& other);

    /// The title, each label with its value, and the footer.
    std::vector<std::wstring> lines() const;
};

/// Describes this machine and the desktop application on it.
LogHeaderInfo fillHeaderInfo();
