#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// RSA signatures with message recovery (PSSR with SHA-1), whose message is the digest of what was signed.
// Nothing here logs, and any thread may call.

/// Unsigned and big-endian.
struct PublicKeyParts {
    std::string modulus;
    std::string exponent;
};

enum class KeyLoadResult : std::uint32_t { Loaded = 0, Undecodable = 1, TrailingBytes = 7 };

struct LoadedPublicKey {
    KeyLoadResult result = KeyLoadResult::Undecodable;
    PublicKeyParts parts; ///< Empty after a failure, and then no signature is valid.
};

/// From the Base64 text of an X.509 SubjectPublicKeyInfo.
LoadedPublicKey loadPublicKey(std::string_view keyText);

/// The bytes that stand for a file in its signature: all of a small one, and evenly spaced blocks of a large one.
struct FileSample {
    std::uint64_t fileSize = 0;
    std::string bytes;
};

/// Empty when the file is empty or cannot be read.
std::optional<FileSample> readFileSample(const std::wstring& path);

enum class SignatureKind : std::uint32_t { FileMd5 = 0, DataMd5 = 1, DataSha256 = 3, FileSha256 = 4 };

struct SignatureCheckRequest {
    SignatureKind kind = SignatureKind::FileSha256;
    std::wstring filePath;
    std::string data;
    std::uint64_t size = 0; ///< The size that the file must have, or how much of `data` was signed.
    PublicKeyParts key;
    std::string signature; ///< Base64.
};

enum class SignatureResult : std::uint32_t {
    Valid = 0,
    CryptoError = 1,
    MissingInput = 2,
    InvalidEncoding = 3,
    FileUnreadable = 4,
    SizeMismatch = 5,
    DigestMismatch = 6,
};

[[nodiscard]] SignatureResult verifySignature(const SignatureCheckRequest& request);

/// Checks the SHA-256 of the archive's sample.
[[nodiscard]] bool verifyPackageFileSignature(const PublicKeyParts& key, const std::wstring& file,
                                              std::wstring_view signature);
