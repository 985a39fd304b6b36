/*
 * Checks the validators that compare a file and its segments with the digests in an XML
 * description, and that write such descriptions. A factory makes them from a file or from a type
 * name, and a description it refuses gives null and a logged reason. `loadExampleWith` varies the
 * documented example by one text replacement; unchanged, it describes segments of 48, 48 and 28
 * bytes, 124 in all.
 */
#include "download/validation/ValidatorFactory.h"

#include "core/sync/Thread.h"
#include "core/text/Strings.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "support/product/Archive.h"

#include <gtest/gtest.h>

using namespace test;

namespace {

class Validator : public testing::Test {
protected:
    std::unique_ptr<ValidatorBase> load(std::string_view xml)
    {
        return factory.createFromPath(writeFile(folder / L"validation.xml", xml));
    }

    std::unique_ptr<ValidatorBase> loadExampleWith(std::wstring_view from, std::wstring_view to)
    {
        return load(toUTF8String(replaceAll(fromUTF8String(readFile(exampleXml)), from, to)));
    }

    LogCapture log;
    TempFolder folder;
    ValidatorFactory factory;
    std::wstring exampleFile = builtFile(L"docs\\examples\\notes.txt");
    std::wstring exampleXml = builtFile(L"docs\\examples\\notes.validation.xml");
};

TEST_F(Validator, TheDocumentedExampleAcceptsItsFileAndNoOther)
{
    const auto validator = factory.createFromPath(exampleXml);
    ASSERT_TRUE(validator);
    EXPECT_TRUE(validator->isAssetValid(exampleFile));
    // A callback that returns true makes the check fail even for the right file.
    EXPECT_FALSE(validator->isAssetValid(exampleFile, [] { return true; }));

    const std::string text = readFile(exampleFile);
    EXPECT_EQ(validator->getTotalSize(), text.size());
    // One byte too long, two sound segments without the third, and the right length with a wrong
    // last byte.
    for (const std::string& other : {text + "!", text.substr(0, 96), text.substr(0, text.size() - 1) + "!"})
        EXPECT_FALSE(validator->isAssetValid(writeFile(folder / L"other", other)));
    EXPECT_FALSE(validator->isAssetValid(folder / L"missing"));

    // Indexes count from 0, so bytes 48 to 95 are segment 1 and the last valid index is 2.
    EXPECT_TRUE(validator->isSegmentValid(text.substr(48, 48), 1));
    EXPECT_FALSE(validator->isSegmentValid(text.substr(48, 48), 0));
    EXPECT_FALSE(validator->isSegmentValid("", 3));
}

TEST_F(Validator, DigestsAreThePublishedOnesOnManyThreadsAtOnce)
{
    const auto md5 = factory.createFromType(L"TYPE1");
    const auto sha256 = factory.createFromType(L"TYPE2");
    std::atomic<int> wrong = 0;
    std::vector<Thread> threads(16);
    for (Thread& thread : threads) {
        thread = startThread([&] {
            for (int round = 0; round < 20; ++round) {
                wrong += md5->calculateSignature("abc") != L"900150983cd24fb0d6963f7d28e17f72";
                wrong += sha256->calculateSignature("abc") !=
                         L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
            }
        });
    }
    // The threads have to be gone before the check, which relies on none of them still adding to
    // `wrong`.
    threads.clear();
    EXPECT_EQ(wrong, 0);
}

TEST_F(Validator, WritesWhatAPublisherWould)
{
    // With segments of 4 bytes, 10 bytes leave a last segment of 2, while 8 bytes end in a full
    // one.
    for (const auto& [type, digest, size] : {std::tuple(L"TYPE1", Digest::Md5, 10), {L"TYPE2", Digest::Sha256, 8}}) {
        const std::string bytes = randomBytes(size);
        ASSERT_TRUE(factory.createFromType(type)->createSignatureFile(writeFile(folder / L"data", bytes),
                                                                      folder / L"written.xml", 4));
        EXPECT_NE(readFile(folder / L"written.xml").find(validationDataOf(bytes, {digest, 4})), std::string::npos);
    }
    EXPECT_FALSE(factory.createFromType(L"TYPE2")->createSignatureFile(folder / L"data", folder / L"none.xml", 0));
}

TEST_F(Validator, RefusesDataThatDoesNotAddUp)
{
    // The replacement is case-sensitive, so `segmentSize` leaves `lastSegmentSize` alone.
    // 4294967344 is 2^32 + 48, which would pass as 48 if it were cut to 32 bits.
    const struct {
        const wchar_t *from, *to, *reason;
    } cases[] = {
        {L"TYPE2", L"type2", L"Validator type (type2) is not defined"},
        {L"segmentSize", L"other", L"Segment size not specified"},
        {L">48<", L">many<", L"Invalid segment size (many) specified"},
        {L">48<", L">4294967344<", L"Invalid segment size (4294967344) specified"},
        {L"lastSegmentSize", L"other", L"Last segment size not specified"},
        {L">28<", L">0<", L"Invalid Last segment size (0) specified"},
        {L">28<", L">49<", L"Last segment size is more than segment size"},
        {L"segmentCount", L"other", L"Segment count not specified"},
        {L">3<", L">-3<", L"Segment count is invalid"},
        {L">3<", L">4<", L"Segment count mismatch in the validation information"},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(toUTF8String(refused.reason));
        EXPECT_FALSE(loadExampleWith(refused.from, refused.to));
        EXPECT_TRUE(log.has(refused.reason));
    }
    EXPECT_FALSE(load("<validationInfo>"));
}

TEST_F(Validator, OddDigestsLoadButNeverMatch)
{
    const std::string first = readFile(exampleFile).substr(0, 48);
    const std::wstring digest = fromUTF8String(hexDigest(Digest::Sha256, first));
    // Digests are compared letter by letter, so one that differs only in case does not match.
    EXPECT_FALSE(loadExampleWith(toLowerAscii(digest), digest)->isSegmentValid(first, 0));
    // The file numbers segments from 1 and the method from 0. Here index 0 loses its number, and
    // in the next line two segments claim it.
    EXPECT_FALSE(loadExampleWith(L" segmentNumber=\"1\"", L"")->isSegmentValid(first, 0));
    EXPECT_FALSE(loadExampleWith(L"segmentNumber=\"2\"", L"segmentNumber=\"1\"")->isSegmentValid(first, 0));
}

TEST_F(Validator, TheTotalSizeDoesNotWrapAtFourGibibytes)
{
    // Each size fits in 32 bits but the sum does not: 2 * 4,000,000,000 + 28.
    EXPECT_EQ(loadExampleWith(L">48<", L">4000000000<")->getTotalSize(), 8'000'000'028U);
}

} // namespace
