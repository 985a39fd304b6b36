#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace test {

/// The bytes of a file in a fixture. They are streamed, so a file may be far larger than memory.
class Content {
public:
    /// Fills the buffer with the next bytes and answers how many there were: fewer only at the end.
    using Reader = std::function<std::size_t(std::span<char>)>;

    Content(std::string bytes = {});
    Content(const char* text) : Content(std::string(text)) {}

    static Content ofFile(const std::wstring& path);

    /// The same bytes for the same arguments. They compress to about `randomPercent` of their size.
    static Content generated(std::uint64_t size, unsigned seed = 1, unsigned randomPercent = 100);

    std::uint64_t size() const noexcept { return size_; }
    Reader open() const { return open_(); }

    /// False also when there is no such file.
    bool equalsFile(const std::wstring& path) const;

private:
    Content(std::uint64_t size, std::function<Reader()> open) : size_(size), open_(std::move(open)) {}

    std::uint64_t size_;
    std::function<Reader()> open_;
};

} // namespace test
