#pragma once

#include <cstdint>
#include <string_view>

/// How the entries of a package archive are to be read. The archive itself does not say.
enum class CompressionMode : std::int32_t {
    Unset = -1, ///< Read as Zip.
    Zip = 0,    ///< Stored or deflated.
    Lzma2 = 1,  ///< Stored entries that each hold an LZMA2 stream.
};

/// The mode that a product's "CompressionType" stands for.
constexpr CompressionMode compressionModeOf(std::wstring_view compressionType) noexcept
{
    return compressionType == L"Zip-Lzma2" ? CompressionMode::Lzma2 : CompressionMode::Zip;
}
