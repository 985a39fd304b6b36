#pragma once

#include <string>
#include <string_view>

/// The three files that tell other programs of an open session.
struct SessionFilePaths {
    /// An empty folder leaves the paths empty.
    explicit SessionFilePaths(const std::wstring& folder);

    std::wstring dataPath;
    std::wstring metadataPath;
    std::wstring cookiePath;
    std::wstring cookie;
};

/// What the metadata file holds, so that a reader can recognise untouched data.
std::wstring computeSessionChecksum(const SessionFilePaths& files, std::wstring_view data);
