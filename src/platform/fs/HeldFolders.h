#pragma once

#include "core/Handles.h"

#include <string>
#include <string_view>
#include <vector>

// Folders that the library makes where the user, or any user, may make folders and links too, and that others must
// go on using: the log folders in the temporary folder, which the desktop application shares without elevation, and
// the hardware summary's. Unlike a private folder, such a folder keeps the access that its parent gives, and one that
// is already there is used as it is; but a link in its place is never followed. Any thread may call.

/// Folders opened themselves, never what a link at their name leads to, each found to be a folder and no link through
/// its handle, and held open without leave to delete them, outermost first. While they are held nobody can rename one
/// or put a link in its place, so what is then made inside one by name is made where the check was.
class HeldFolders {
public:
    enum class Refusal { None, NotMade, NotAFolderOfItsOwn };

    /// Holds nothing.
    HeldFolders() = default;

    /// Holds the folders of `relative` ("Quarrendel\\Krq") within `base`, one after another, and makes each that is
    /// missing, with the access that its parent gives. `base` itself must exist, and is taken as it is. Stops at the
    /// first folder that can be neither made nor found, or that is a link or a file.
    static HeldFolders make(const std::wstring& base, std::wstring_view relative);

    /// Holds one folder that exists.
    static HeldFolders open(const std::wstring& path);

    /// Every folder asked for is held.
    explicit operator bool() const noexcept { return !held_.empty() && refusal_ == Refusal::None; }

    /// The innermost folder asked for.
    const std::wstring& path() const noexcept { return path_; }

    /// Why the folder `refused` names is not held. The system error of a folder that could not be made is left for
    /// the caller of `make`.
    Refusal refusal() const noexcept { return refusal_; }
    const std::wstring& refused() const noexcept { return refused_; }

private:
    explicit HeldFolders(std::wstring path) noexcept : path_(std::move(path)) {}

    bool hold(const std::wstring& folder);
    void refuse(Refusal refusal, const std::wstring& folder);

    std::wstring path_;
    std::vector<UniqueFile> held_;
    Refusal refusal_ = Refusal::None;
    std::wstring refused_;
};
