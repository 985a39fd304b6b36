#include "support/Signing.h"

#include "core/Win32.h"
#include "support/TestFiles.h"

#include <wincrypt.h>

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/base64.h>
#include <cryptopp/hex.h>
#include <cryptopp/md5.h>
#include <cryptopp/osrng.h>
#include <cryptopp/pssr.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

namespace test {
namespace {

const CryptoPP::byte* bytesOf(std::string_view text)
{
    return reinterpret_cast<const CryptoPP::byte*>(text.data());
}

std::string passThrough(CryptoPP::BufferedTransformation&& filter, std::string_view bytes)
{
    filter.PutMessageEnd(bytesOf(bytes), bytes.size());
    std::string result(filter.MaxRetrievable(), '\0');
    filter.Get(reinterpret_cast<CryptoPP::byte*>(result.data()), result.size());
    return result;
}

template <typename Hash>
std::string digestOf(std::string_view bytes)
{
    Hash hash;
    return passThrough(CryptoPP::HashFilter(hash), bytes);
}

std::string sampleOf(std::string_view file)
{
    constexpr std::size_t kMiB = 1024 * 1024;
    constexpr std::size_t kBlock = 4096;
    if (file.size() < kMiB)
        return std::string(file);

    const std::size_t stride = file.size() < 10 * kMiB ? 102'400 : file.size() < 100 * kMiB ? 1'024'000 : 10'240'000;
    std::string sample;
    for (std::size_t offset = 0; offset <= file.size(); offset += stride) {
        const std::string_view block = file.substr(offset, kBlock);
        sample.append(block).append(kBlock - block.size(), '\0');
    }
    return sample;
}

} // namespace

std::string signPackage(std::string_view archive)
{
    return signMessage(SigningKey::Package, rawDigest(Digest::Sha256, sampleOf(archive)));
}

std::string signConfiguration(std::string_view file)
{
    return signMessage(SigningKey::Configuration, rawDigest(Digest::Md5, sampleOf(file)));
}

std::string signMessage(SigningKey key, std::string_view message)
{
    const std::string encodedKey =
        readFile(builtFile(key == SigningKey::Package ? L"keys\\package.der" : L"keys\\configuration.der"));
    CryptoPP::StringStore keySource(encodedKey);
    const CryptoPP::RSASS<CryptoPP::PSSR, CryptoPP::SHA1>::Signer signer(keySource);

    CryptoPP::AutoSeededRandomPool random;
    std::string signature(signer.MaxSignatureLength(message.size()), '\0');
    signature.resize(signer.SignMessageWithRecovery(random, bytesOf(message), message.size(), nullptr, 0,
                                                    reinterpret_cast<CryptoPP::byte*>(signature.data())));
    constexpr bool kLineBreaks = false;
    return passThrough(CryptoPP::Base64Encoder(nullptr, kLineBreaks), signature);
}

std::string signedProgram()
{
    return readFile(builtFile(L"signed\\Signed.exe"));
}

void trustSigningRoot()
{
    const std::string root = readFile(builtFile(L"signed\\root.der"));
    if (!CertAddEncodedCertificateToSystemStoreW(L"Root", bytesOf(root), static_cast<DWORD>(root.size())))
        throw std::runtime_error("cannot trust the signing root");
}

std::string rawDigest(Digest digest, std::string_view bytes)
{
    if (digest == Digest::Md5)
        return digestOf<CryptoPP::Weak::MD5>(bytes);
    return digest == Digest::Sha1 ? digestOf<CryptoPP::SHA1>(bytes) : digestOf<CryptoPP::SHA256>(bytes);
}

std::string hexDigest(Digest digest, std::string_view bytes)
{
    return passThrough(CryptoPP::HexEncoder(), rawDigest(digest, bytes));
}

} // namespace test
