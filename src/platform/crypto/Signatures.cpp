#include "platform/crypto/Signatures.h"

#include "core/FileIO.h"
#include "core/text/Strings.h"
#include "platform/crypto/Digests.h"

#include <cryptopp/base64.h>
#include <cryptopp/pssr.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include <algorithm>

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kSampleBlock = 4096;

/// Existing signatures were made with signed 32-bit offsets: the blocks from here on stay zero.
constexpr std::uint64_t kSampledRange = 2048 * kMiB;

/// Empty for a file that is taken whole.
std::optional<std::uint64_t> strideFor(std::uint64_t fileSize)
{
    constexpr struct {
        std::uint64_t fromSize;
        std::uint64_t stride;
    } kStrides[] = {{100 * kMiB, 10'240'000}, {10 * kMiB, 1'024'000}, {kMiB, 102'400}};

    for (const auto& row : kStrides) {
        if (fileSize >= row.fromSize)
            return row.stride;
    }
    return std::nullopt;
}

const CryptoPP::byte* bytesOf(std::string_view text)
{
    return reinterpret_cast<const CryptoPP::byte*>(text.data());
}

CryptoPP::byte* writableBytesOf(std::string& text)
{
    return reinterpret_cast<CryptoPP::byte*>(text.data());
}

std::string decodeBase64(std::string_view text)
{
    CryptoPP::Base64Decoder decoder;
    decoder.PutMessageEnd(bytesOf(text), text.size());
    std::string bytes(decoder.MaxRetrievable(), '\0');
    decoder.Get(writableBytesOf(bytes), bytes.size());
    return bytes;
}

std::string toBytes(const CryptoPP::Integer& number)
{
    std::string bytes(number.MinEncodedSize(), '\0');
    number.Encode(writableBytesOf(bytes), bytes.size());
    return bytes;
}

CryptoPP::Integer toInteger(std::string_view bytes)
{
    return {bytesOf(bytes), bytes.size()};
}

SignatureResult checkSignedDigest(const SignatureCheckRequest& request, std::string_view digest)
{
    try {
        const CryptoPP::RSASS<CryptoPP::PSSR, CryptoPP::SHA1>::Verifier verifier(toInteger(request.key.modulus),
                                                                                 toInteger(request.key.exponent));
        const std::string signature = decodeBase64(request.signature);
        std::string message(request.key.modulus.size(), '\0');
        const CryptoPP::DecodingResult recovered =
            verifier.RecoverMessage(writableBytesOf(message), nullptr, 0, bytesOf(signature), signature.size());
        if (!recovered.isValidCoding)
            return SignatureResult::InvalidEncoding;
        message.resize(recovered.messageLength);
        return message == digest ? SignatureResult::Valid : SignatureResult::DigestMismatch;
    } catch (const CryptoPP::Exception&) {
        return SignatureResult::CryptoError;
    }
}

using DigestFunction = std::string(std::string_view);

SignatureResult verifyData(const SignatureCheckRequest& request, DigestFunction& digestOf)
{
    if (request.size > request.data.size())
        return SignatureResult::MissingInput;
    return checkSignedDigest(request, digestOf(std::string_view(request.data).substr(0, request.size)));
}

SignatureResult verifyFile(const SignatureCheckRequest& request, DigestFunction& digestOf)
{
    const auto sample = readFileSample(request.filePath);
    if (!sample)
        return SignatureResult::FileUnreadable;
    if (sample->fileSize != request.size)
        return SignatureResult::SizeMismatch;
    return checkSignedDigest(request, digestOf(sample->bytes));
}

} // namespace

LoadedPublicKey loadPublicKey(std::string_view keyText)
{
    try {
        const std::string encoded = decodeBase64(keyText);
        CryptoPP::StringStore source(bytesOf(encoded), encoded.size());
        CryptoPP::RSA::PublicKey key;
        key.Load(source);
        if (source.AnyRetrievable())
            return {KeyLoadResult::TrailingBytes};
        return {KeyLoadResult::Loaded, {toBytes(key.GetModulus()), toBytes(key.GetPublicExponent())}};
    } catch (const CryptoPP::Exception&) {
        return {KeyLoadResult::Undecodable};
    }
}

std::optional<FileSample> readFileSample(const std::wstring& path)
{
    const UniqueFile file = openForReading(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    const std::uint64_t size = fileSize(file).value_or(0);
    if (size == 0)
        return std::nullopt;

    const auto stride = strideFor(size);
    const std::uint64_t block = stride ? kSampleBlock : size;
    FileSample sample{size, std::string(stride ? (size / *stride + 1) * block : size, '\0')};
    char* destination = sample.bytes.data();
    for (std::uint64_t offset = 0; offset < std::min(size, kSampledRange); offset += stride.value_or(size)) {
        if (!seekTo(file, offset) || !readExactly(file, destination, std::min(block, size - offset)))
            return std::nullopt;
        destination += block;
    }
    return sample;
}

SignatureResult verifySignature(const SignatureCheckRequest& request)
{
    if (request.key.modulus.empty() || request.key.exponent.empty() || request.size == 0 || request.signature.empty())
        return SignatureResult::MissingInput;

    switch (request.kind) {
    case SignatureKind::FileMd5:
        return verifyFile(request, md5Digest);
    case SignatureKind::FileSha256:
        return verifyFile(request, sha256Digest);
    case SignatureKind::DataMd5:
        return verifyData(request, md5Digest);
    case SignatureKind::DataSha256:
        return verifyData(request, sha256Digest);
    }
    return SignatureResult::MissingInput;
}

bool verifyPackageFileSignature(const PublicKeyParts& key, const std::wstring& file, std::wstring_view signature)
{
    const std::uint64_t size = fileSize(openForReading(file, FILE_SHARE_READ)).value_or(0);
    return verifySignature({.kind = SignatureKind::FileSha256,
                            .filePath = file,
                            .size = size,
                            .key = key,
                            .signature = toUTF8String(signature)}) == SignatureResult::Valid;
}
