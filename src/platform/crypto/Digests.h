#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// 16 raw bytes.
std::string md5Digest(std::string_view bytes);

/// 32 raw bytes.
std::string sha256Digest(std::string_view bytes);

/// Of the text's UTF-8 form, in upper-case hexadecimal.
std::wstring sha1Hex(std::wstring_view text);

enum class DigestType : std::uint32_t { Sha1 = 0, Sha256 = 1 };

namespace FelkoHelperUtils {

/// Of the text's UTF-8 form, in upper-case hexadecimal. Empty for an unknown type.
std::wstring computeDigest(std::wstring_view text, DigestType type);

/// Whether a stored manifest's text, with CR LF read as LF, still has the digest that was recorded for it.
/// The SHA-1 counts only when there is no SHA-256. Logs why not.
bool validateLumxData(const std::wstring& path, std::wstring_view sha1, std::wstring_view sha256);

} // namespace FelkoHelperUtils
