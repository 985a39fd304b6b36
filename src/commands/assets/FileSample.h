#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The first bytes of a file, which may be cut, damaged or open in another program. No read goes beyond them.
class FileSample {
public:
    /// A file that cannot be read gives no bytes.
    FileSample(const std::wstring& path, std::uint64_t limit);

    std::string_view bytes() const noexcept { return bytes_; }
    bool holds(std::uint64_t offset, std::uint64_t size) const noexcept { return offset + size <= bytes_.size(); }

    /// Empty, or 0, unless all of it is within the sample. Numbers are big-endian.
    std::string_view slice(std::uint64_t offset, std::uint64_t size) const noexcept;
    std::uint16_t u16(std::uint64_t offset) const noexcept { return static_cast<std::uint16_t>(number(offset, 2)); }
    std::uint32_t u32(std::uint64_t offset) const noexcept { return number(offset, 4); }

private:
    std::uint32_t number(std::uint64_t offset, std::uint64_t size) const noexcept;

    std::string bytes_;
};
