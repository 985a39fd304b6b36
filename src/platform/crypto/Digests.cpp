#include "platform/crypto/Digests.h"

#include "core/log/LogChannel.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>
#include <cryptopp/sha.h>

namespace {

constexpr LogChannel kLog{L"Felko", L"FelkoHelperUtils"};

template <typename Hash>
std::string digestOf(std::string_view bytes)
{
    std::string digest(Hash::DIGESTSIZE, '\0');
    Hash().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                           reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
    return digest;
}

std::wstring toHex(std::string_view bytes)
{
    constexpr std::wstring_view kDigits = L"0123456789ABCDEF";
    std::wstring text;
    for (const unsigned char byte : bytes)
        text += {kDigits[byte / kDigits.size()], kDigits[byte % kDigits.size()]};
    return text;
}

} // namespace

std::string md5Digest(std::string_view bytes)
{
    return digestOf<CryptoPP::Weak::MD5>(bytes);
}

std::string sha256Digest(std::string_view bytes)
{
    return digestOf<CryptoPP::SHA256>(bytes);
}

std::wstring sha1Hex(std::wstring_view text)
{
    return toHex(digestOf<CryptoPP::SHA1>(toUTF8String(text)));
}

namespace FelkoHelperUtils {

std::wstring computeDigest(std::wstring_view text, DigestType type)
{
    switch (type) {
    case DigestType::Sha1:
        return sha1Hex(text);
    case DigestType::Sha256:
        return toHex(sha256Digest(toUTF8String(text)));
    }
    return {};
}

bool validateLumxData(const std::wstring& path, std::wstring_view sha1, std::wstring_view sha256)
{
    const auto [type, expected] =
        sha256.empty() ? std::pair(DigestType::Sha1, sha1) : std::pair(DigestType::Sha256, sha256);
    if (!FileUtils::PathExists(path))
        kLog.warn(L"lumx data file at '%s' could not be found", path);
    else if (expected.empty())
        kLog.warn(L"Hash not provided");
    else if (const auto text = FileUtils::ReadFileContent(path); !text)
        kLog.warn(L"Unable to load lumx data from file at '%s'", path);
    else if (computeDigest(*text, type) != expected)
        kLog.warn(L"Uninstall data invalid at '%s'", path);
    else
        return true;
    return false;
}

} // namespace FelkoHelperUtils
