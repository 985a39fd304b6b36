#pragma once

#include "platform/fs/DirectoryListing.h"

#include <string>

/// True when both paths lead to one existing file or folder, whatever their spelling and through whatever links.
bool isSameFile(const std::wstring& a, const std::wstring& b);

/// Where a recursive walk is, and how it got there. Each level borrows its path and the level above.
class FolderTrail {
public:
    explicit FolderTrail(const std::wstring& start) noexcept : folder_(start) {}

    FolderTrail(const FolderTrail& above, const std::wstring& folder, const DirectoryEntry& entry) noexcept
        : folder_(folder), above_(&above), followedLink_(above.followedLink_ || entry.isReparsePoint())
    {
    }

    const std::wstring& folder() const noexcept { return folder_; }
    bool isStart() const noexcept { return above_ == nullptr; }

    /// True when a link has led back into a folder that the walk is already within.
    bool isLoop() const;

private:
    const std::wstring& folder_;
    const FolderTrail* above_ = nullptr;
    bool followedLink_ = false;
};
