#pragma once

#include <optional>
#include <string>

/// The current directory belongs to the client's process, and Windows will not remove a folder while it is that.
/// A run borrows it through this object, and gives it back before it reports its end.
class WorkingDirectory {
public:
    WorkingDirectory() = default;
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    ~WorkingDirectory() { restore(); }

    /// A folder that cannot be entered is no failure.
    void enter(const std::wstring& folder);

    /// Returns to the directory from before the first enter().
    void restore() noexcept;

private:
    std::optional<std::wstring> clientDirectory_;
};
