#pragma once

#include "support/Signing.h"
#include "support/product/Content.h"

#include <cstdint>
#include <string>
#include <vector>

// Package archives and their validation data, made without the code under test. Whatever fails here throws.
namespace test {

enum class Compression { Stored, Deflate, Lzma2 };

struct ArchiveEntry {
    std::wstring name; ///< Written as it is. A folder's name ends with "/".
    Content content = {};
    std::uint32_t externalAttributes = 0;
    std::string localExtraField = {}; ///< For Lzma2 the size is written here instead.
};

/// Creates missing folders too, and returns the path. Sizes and offsets beyond 4 GiB get their 64-bit records.
std::wstring writeArchive(const std::wstring& path, const std::vector<ArchiveEntry>& entries,
                          Compression compression = Compression::Deflate);

/// What an LZMA2 entry stores: the property byte, then the stream.
std::string encodeLzma2(const Content& content);

struct ValidationOptions {
    Digest digest = Digest::Sha256; ///< Or Md5.
    std::uint32_t segmentSize = 2 * 1024 * 1024;
};

/// The XML text that docs/validation-data.md describes.
std::string validationDataOf(const Content& archive, ValidationOptions options = {});

} // namespace test
