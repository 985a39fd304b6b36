#include "core/FileIO.h"
#include "core/Settings.h"
#include "core/text/Strings.h"
#include "platform/crypto/Authenticode.h"
#include "platform/crypto/Digests.h"
#include "platform/crypto/Signatures.h"
#include "support/ImportSlot.h"
#include "support/LogCapture.h"
#include "support/Signing.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

/// The slots of the import table through which the library opens and reads files.
extern decltype(&CreateFileW) fileOpener asm("__imp_CreateFileW");
extern decltype(&ReadFile) fileReader asm("__imp_ReadFile");

using FelkoHelperUtils::computeDigest;
using FelkoHelperUtils::validateLumxData;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kBlock = 4096;

constexpr wchar_t kSha1OfAbc[] = L"A9993E364706816ABA3E25717850C26C9CD0D89D";
constexpr wchar_t kSha256OfAbc[] = L"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";

decltype(&CreateFileW) realFileOpener = nullptr;
decltype(&ReadFile) realFileReader = nullptr;
int opensLeft = 0;

HANDLE WINAPI openWhileAllowed(LPCWSTR path, DWORD access, DWORD sharing, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE pattern)
{
    if (opensLeft-- > 0)
        return realFileOpener(path, access, sharing, security, disposition, flags, pattern);
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
}

BOOL WINAPI readOnlyTheStart(HANDLE file, LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped)
{
    LARGE_INTEGER position{};
    if (SetFilePointerEx(file, {}, &position, FILE_CURRENT) && position.QuadPart == 0)
        return realFileReader(file, buffer, size, done, overlapped);
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
}

class Signatures : public testing::Test {
protected:
    /// Zeros, but for a "!" at each of the offsets. It takes no room on the disk.
    std::wstring sparseFile(std::uint64_t size, std::initializer_list<std::uint64_t> marks) const
    {
        const UniqueFile file = createForWriting(folder_ / L"sparse");
        EXPECT_TRUE(seekTo(file, size - 1) && writeAll(file, "", 1));
        for (const std::uint64_t offset : marks)
            EXPECT_TRUE(seekTo(file, offset) && writeAll(file, "!"));
        return folder_ / L"sparse";
    }

    const test::TempFolder folder_;
    const PublicKeyParts key_ = loadPublicKey(Settings::kPackagePublicKey).parts;
};

} // namespace

TEST_F(Signatures, SamplesALargeFileAtItsStride)
{
    const struct {
        std::uint64_t size;
        std::uint64_t stride;
        std::size_t blocks;
    } cases[] = {
        {kMiB, 102'400, 11},        {20 * 102'400, 102'400, 21},  {10 * kMiB - 1, 102'400, 103},
        {10 * kMiB, 1'024'000, 11}, {100 * kMiB, 10'240'000, 11}, {5000 * kMiB, 10'240'000, 513},
    };
    for (const auto& [size, stride, blocks] : cases) {
        std::string expected(blocks * kBlock, '\0');
        expected[kBlock] = expected[3 * kBlock - 1] = '!';
        const auto sample = readFileSample(sparseFile(size, {stride - 1, stride, 2 * stride + kBlock - 1})).value();
        EXPECT_EQ(sample.fileSize, size);
        EXPECT_TRUE(sample.bytes == expected) << size;
    }
    EXPECT_EQ(readFileSample(sparseFile(kMiB - 1, {})).value().bytes.size(), kMiB - 1);
}

TEST_F(Signatures, GivesEachResult)
{
    using enum SignatureResult;
    const std::string bytes = test::randomBytes(kMiB + 1);
    const SignatureCheckRequest genuine{.filePath = test::writeFile(folder_ / L"package.zip", bytes),
                                        .data = "signed, and more",
                                        .size = bytes.size(),
                                        .key = key_,
                                        .signature = test::signPackage(bytes)};
    const auto signData = [](SignatureCheckRequest& request, SignatureKind kind, test::Digest digest) {
        request.kind = kind;
        request.size = 6;
        request.signature = test::signMessage(test::SigningKey::Package, test::rawDigest(digest, "signed"));
    };

    const std::pair<SignatureResult, std::function<void(SignatureCheckRequest&)>> cases[] = {
        {Valid, [](auto& request) { request.signature.insert(10, "\r\n"); }},
        {Valid, [&](auto& request) { signData(request, SignatureKind::DataMd5, test::Digest::Md5); }},
        {Valid, [&](auto& request) { signData(request, SignatureKind::DataSha256, test::Digest::Sha256); }},
        {Valid,
         [&](auto& request) {
             request.kind = SignatureKind::FileMd5;
             request.key = loadPublicKey(Settings::kConfigurationPublicKey).parts;
             request.signature = test::signConfiguration(bytes);
         }},
        {CryptoError, [](auto& request) { request.key.modulus = "\x0F"; }},
        {MissingInput, [](auto& request) { request.key = loadPublicKey("").parts; }},
        {MissingInput, [](auto& request) { request.signature = ""; }},
        {MissingInput, [](auto& request) { request.kind = SignatureKind::DataMd5; }},
        {MissingInput, [](auto& request) { request.kind = static_cast<SignatureKind>(2); }},
        {InvalidEncoding, [](auto& request) { request.signature[99] = request.signature[99] == 'A' ? 'B' : 'A'; }},
        {InvalidEncoding, [](auto& request) { request.signature = "?"; }},
        {InvalidEncoding, [](auto& request) { request.key = loadPublicKey(Settings::kConfigurationPublicKey).parts; }},
        {FileUnreadable, [&](auto& request) { request.filePath = folder_ / L"missing"; }},
        {FileUnreadable, [&](auto& request) { request.filePath = test::writeFile(folder_ / L"empty"); }},
        {SizeMismatch, [](auto& request) { ++request.size; }},
        {DigestMismatch, [](auto& request) { request.signature = test::signPackage("another file"); }},
        {DigestMismatch, [](auto& request) { request.signature = test::signMessage(test::SigningKey::Package, ""); }},
    };
    for (const auto& row : cases) {
        SignatureCheckRequest request = genuine;
        row.second(request);
        EXPECT_EQ(verifySignature(request), row.first) << "case " << &row - cases;
    }
}

TEST_F(Signatures, ASampleComesFromOneOpeningAndEveryBlockMustBeRead)
{
    const std::string bytes = test::randomBytes(kMiB + 1);
    const SignatureCheckRequest request{.filePath = test::writeFile(folder_ / L"package.zip", bytes),
                                        .size = bytes.size(),
                                        .key = key_,
                                        .signature = test::signPackage(bytes)};
    {
        const test::ImportSlot opens(fileOpener, openWhileAllowed, realFileOpener);
        opensLeft = 1;
        EXPECT_EQ(verifySignature(request), SignatureResult::Valid);
        opensLeft = 0;
        EXPECT_EQ(verifySignature(request), SignatureResult::FileUnreadable);
    }
    const test::ImportSlot reads(fileReader, readOnlyTheStart, realFileReader);
    EXPECT_EQ(verifySignature(request), SignatureResult::FileUnreadable);
}

TEST_F(Signatures, AcceptsAnArchiveBeyond4GiB)
{
    // The blocks from 2 GiB on count as zeros, whatever they hold.
    constexpr std::uint64_t kStride = 10'240'000;
    const std::wstring archive = sparseFile(5000 * kMiB, {209 * kStride, 210 * kStride});
    std::string sample(513 * kBlock, '\0');
    sample[209 * kBlock] = '!';
    const std::wstring signature =
        fromUTF8String(test::signMessage(test::SigningKey::Package, test::rawDigest(test::Digest::Sha256, sample)));

    EXPECT_TRUE(verifyPackageFileSignature(key_, archive, signature));
    EXPECT_FALSE(verifyPackageFileSignature(key_, folder_ / L"missing", signature));
}

TEST_F(Signatures, LoadsOnlyAWholeKey)
{
    EXPECT_EQ(key_.modulus.size(), 3072U / 8);
    EXPECT_EQ(key_.exponent, "\x11");
    const std::string text(Settings::kPackagePublicKey);
    EXPECT_EQ(loadPublicKey(text + "AAAA").result, KeyLoadResult::TrailingBytes);
    EXPECT_EQ(loadPublicKey(text.substr(0, 100)).result, KeyLoadResult::Undecodable);
}

// A suite of its own, since a process reads the trusted roots only once.
TEST(UntrustedRoot, VouchesForNoSigner)
{
    EXPECT_EQ(GetSignerNames(test::builtFile(L"signed\\Signed.exe")), L"");
}

TEST_F(Signatures, NamesSignersOnlyForAnIntactSignature)
{
    test::trustSigningRoot();
    std::string bytes = test::signedProgram();
    const std::wstring program = test::writeFile(folder_ / L"signed.exe", bytes);
    EXPECT_EQ(GetSignerNames(program), L"Zerva Test, Inc.{|}Felko Test Root");

    bytes[5000] ^= 1;
    EXPECT_EQ(GetSignerNames(test::writeFile(program, bytes)), L"");
    EXPECT_EQ(GetSignerNames(test::builtFile(L"Recorder.exe")), L"");
}

TEST_F(Signatures, ThePublisherIsTheWholeFirstName)
{
    for (const wchar_t* names : {L"Zerva Test, Inc.{|}Some Root", L"ZERVA TEST INCORPORATED"})
        EXPECT_TRUE(isExpectedPublisher(names)) << names;
    for (const wchar_t* names : {L"", L".{|}", L"Not Zerva Test Inc", L"Zerva Test Incognito", L"X{|}Zerva Test Inc"})
        EXPECT_FALSE(isExpectedPublisher(names)) << names;
}

TEST_F(Signatures, ChecksAStoredManifestAgainstItsBestDigest)
{
    const test::LogCapture log;
    const std::wstring manifest = test::writeFile(folder_ / L"manifest", "abc");
    EXPECT_TRUE(validateLumxData(manifest, L"ignored", kSha256OfAbc));
    EXPECT_TRUE(validateLumxData(manifest, kSha1OfAbc, L""));
    EXPECT_FALSE(validateLumxData(manifest, kSha1OfAbc, toLowerAscii(kSha256OfAbc)));
    EXPECT_TRUE(log.has(L"Uninstall data invalid at"));
    EXPECT_FALSE(validateLumxData(manifest, L"", L""));
    EXPECT_FALSE(validateLumxData(folder_ / L"missing", kSha1OfAbc, L""));

    EXPECT_EQ(computeDigest(L"\u00E9", DigestType::Sha256),
              fromUTF8String(test::hexDigest(test::Digest::Sha256, "\xC3\xA9")));
}
