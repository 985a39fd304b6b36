#pragma once

/// True only in a 32-bit process on 64-bit Windows.
bool isWow64Process();

/// Keeps the calling thread's file-system redirection off for as long as it lives. A 64-bit process has none.
class [[nodiscard]] Wow64FsRedirection {
public:
    /// Changes nothing.
    Wow64FsRedirection() noexcept = default;
    Wow64FsRedirection(Wow64FsRedirection&& other) noexcept;
    Wow64FsRedirection& operator=(Wow64FsRedirection&& other) noexcept;
    ~Wow64FsRedirection();

    static Wow64FsRedirection tryDisable() noexcept;

    bool isOff() const noexcept { return off_; }

private:
    void* previous_ = nullptr;
    bool off_ = false;
};

namespace FelkoHelperUtils {

/// For working on a 64-bit package. A 32-bit process that cannot do so throws Status::WrongPlatform.
Wow64FsRedirection disableWow64FsRedirection();

} // namespace FelkoHelperUtils
