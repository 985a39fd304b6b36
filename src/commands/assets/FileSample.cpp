#include "commands/assets/FileSample.h"

#include "core/FileIO.h"

FileSample::FileSample(const std::wstring& path, std::uint64_t limit)
    : bytes_(readAll(openForReading(path, kShareAll), limit).value_or(""))
{
}

std::string_view FileSample::slice(std::uint64_t offset, std::uint64_t size) const noexcept
{
    return holds(offset, size) ? bytes().substr(offset, size) : std::string_view();
}

std::uint32_t FileSample::number(std::uint64_t offset, std::uint64_t size) const noexcept
{
    std::uint32_t value = 0;
    for (const char byte : slice(offset, size))
        value = value << 8 | static_cast<unsigned char>(byte);
    return value;
}
