/*
 * Changes valid input at random and hands it to the readers of request XML, conditions, validation
 * data, resume files, manifests and archives, or to a whole install from media. The fixture builds
 * one valid sample of each input through the product's own writers and records which files exist.
 * A round draws one reader, lets it work inside the work folder, then deletes that folder and
 * checks that nothing else in the temporary folder was added or removed. The results of the
 * readers are mostly ignored, because a mutation may be harmless and acceptance is no error.
 */
#include "catalogue/request/FelkoProductRequest.h"
#include "catalogue/selection/FelkoExpression.h"
#include "commands/CommandGenerator.h"
#include "download/engine/files/KivDFileManager.h"
#include "download/validation/ValidatorFactory.h"
#include "download/zip/UnzipHandler.h"
#include "soak/Soak.h"
#include "workflow/WorkflowTest.h"

#include <filesystem>

namespace {

/// Texts that readers tend to trip over.
constexpr std::array<std::string_view, 16> kTroublemakers{"<", ">",    "&",          "&#0;",    "]]>",     "\"",
                                                          "'", "..\\", "../",        "C:\\",    "\\\\?\\", "{",
                                                          "}", "-1",   "4294967296", "\xFF\xFE"};

/// The text with a few random changes: bytes flipped, dropped, repeated, cut off, or troublemakers put in.
std::string mutate(std::string text, soak::Dice& dice)
{
    for (auto changes = dice.between(1, 4); changes > 0; --changes) {
        // An empty text needs its own case, as size() - 1 would wrap around to a huge number.
        // Position 0 is valid for the inserting, erasing and cutting below, even when an earlier
        // change has emptied the text.
        const std::size_t at = text.empty() ? 0 : dice.between(0, text.size() - 1);
        switch (dice.between(0, 5)) {
        case 0:
            // Flips a single bit: 'a' is 0x61, and with bit 1 flipped it becomes 'c', 0x63.
            if (!text.empty())
                text[at] = static_cast<char>(text[at] ^ (1 << dice.between(0, 7)));
            break;
        case 1:
            // A count that reaches past the end is cut to what is left, so no check is needed.
            text.erase(at, dice.between(1, 16));
            break;
        case 2:
            // Repeats a stretch in place: "abcd" at 1 with length 2 becomes "abcbcd". substr makes
            // a copy, so the text is not read while it grows.
            text.insert(at, text.substr(at, dice.between(1, 64)));
            break;
        case 3:
            text.resize(at);
            break;
        case 4:
            text.insert(at, dice.pick(kTroublemakers));
            break;
        default:
            text.insert(at, 1, static_cast<char>(dice.between(0, 255)));
            break;
        }
    }
    return text;
}

/// What a folder holds, path by path, but for one of its sub-folders, so that anything written beside that shows.
std::vector<std::wstring> listing(const std::wstring& folder, const std::wstring& except)
{
    std::vector<std::wstring> paths;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code error;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (!item.path().wstring().starts_with(except))
            paths.push_back(item.path().wstring());
    }
    // Directories are listed in no fixed order, and two listings are compared element by element.
    std::ranges::sort(paths);
    return paths;
}

/// Feeds mutations of valid input to every reader of outside data. None may crash, hang, or write outside its folder;
/// a reader may only refuse.
class MutationSoak : public WorkflowTest {
protected:
    MutationSoak()
    {
        product.package(L"Core").file(L"bin/app.exe", "program").file(L"data/a.txt", "a");
        product.package(L"More").set(L"Condition", L"[OSArchitecture]==x64&&[OSVersion]>=10.0").file(L"b.txt", "b");
        media = product.writeMedia(temp / L"media");
        archive = test::readFile(media + L"\\Core.zip");
        applicationJson = test::readFile(media + L"\\Application.json");
        // The segment size must stay equal to the 4096 bytes that readValidationData passes as the
        // first segment.
        validationData = test::validationDataOf(test::Content(archive), {.segmentSize = 4096});
        driverXml = toUTF8String(Driver(product).media(media).dependency(Driver(product)).module(L"m").xml());
        // The commands are added after writeMedia, so the media folder is made without them and
        // only this text carries them.
        manifest = toUTF8String(
            product.package(L"Core")
                .commands(setValue(L"Name", L"[INSTALLDIR]\\bin") + runProgram(L"[INSTALLDIR]\\bin\\app.exe"))
                .manifestXml());

        const std::wstring resume = temp / L"valid.kivd";
        KivDFileManager resumeFile;
        resumeFile.create(resume, {{L"ETag", L"\"abc\""}, {L"URL", L"http://127.0.0.1/a.zip"}}, 3);
        // Closed before it is read back, so that the sample is the finished file.
        resumeFile.close();
        resumeState = test::readFile(resume);

        outside = test::makeFolder(temp / L"outside");
        test::writeFile(outside + L"\\sentinel.txt", "sentinel");
        // Has to come last, so that the media, the resume sample and the outside folder count as
        // expected. The work path is already set here, since member initialisers run before this
        // body.
        before = listing(temp.path(), work);
    }

    void readDriverXml(soak::Dice& dice) const
    {
        const std::wstring xml = fromUTF8String(mutate(driverXml, dice));
        // This exception is the reader's way to refuse. Any other type leaves the function and
        // fails the test.
        try {
            FelkoProductRequest::parseDriverXml(xml).validateFor(WorkflowType::Install, ClientMode::Standalone);
        } catch (const JV::CException&) {
        }
    }

    static void evaluateCondition(soak::Dice& dice)
    {
        static const std::array<std::string, 3> kConditions{"[OSArchitecture]==x64&&[OSVersion]>=10.0",
                                                            "([InstallLanguage]==de_DE||[InstallLanguage]==en_US)",
                                                            "[OSVersion]<11.0.22000&&!([Platform]==win32)"};
        // One variable type each for text, versions and lists, so that the conditions reach the
        // comparison of all three.
        const ConditionVariables variables{{"OSArchitecture", {ConditionVariable::Type::String, "x64"}},
                                           {"OSVersion", {ConditionVariable::Type::Version, "10.0.19045"}},
                                           {"InstallLanguage", {ConditionVariable::Type::List, "en_US,de_DE"}},
                                           {"Platform", {ConditionVariable::Type::String, "win64"}}};
        try {
            FelkoExpression::evaluateCondition(variables, mutate(dice.pick(kConditions), dice));
        } catch (const JV::CException&) {
        }
    }

    void readValidationData(soak::Dice& dice) const
    {
        const std::wstring path = test::writeFile(work + L"\\validation.xml", mutate(validationData, dice));
        // No validator means that the data was refused, which is a valid end.
        if (const auto validator = ValidatorFactory().createFromPath(path)) {
            validator->isSegmentValid(std::string_view(archive).substr(0, 4096), 0);
            // An empty segment under an index of up to a million, far beyond what the small
            // archive has, probes the range check of the index.
            validator->isSegmentValid({}, static_cast<std::uint32_t>(dice.between(0, 1'000'000)));
            validator->isAssetValid(media + L"\\Core.zip");
        }
    }

    /// Commands are made, not run: making them must refuse what is wrong, and touch nothing.
    void generateFromManifest(soak::Dice& dice) const
    {
        const std::wstring path = test::writeFile(work + L"\\Core.lumx", mutate(manifest, dice));
        JVProperty properties;
        // Both folders lie inside the work folder, so that even a command that did something while
        // being made would stay in there. The name matches the [INSTALLDIR] that the manifest
        // uses.
        properties.setProperty(L"INSTALLDIR", work + L"\\install");
        properties.setProperty(L"StagingFolder", work + L"\\staging");
        CommandList commands;
        // Nothing is caught here, so refusing a manifest must not take the form of an exception.
        generateCommands(path, properties, commands);
    }

    void readResumeState(soak::Dice& dice) const
    {
        const std::wstring path = test::writeFile(work + L"\\state.kivd", mutate(resumeState, dice));
        KivDFileManager resumeFile;
        // The details are read only once the file has opened and passed its own check, the order
        // that a caller has to keep.
        if (resumeFile.init(path) && resumeFile.isValidKivDFile()) {
            resumeFile.readKivDMetaInfo();
            // Asks for five counters whatever the mutated file says about itself, so a damaged
            // count is put to the test too.
            for (std::uint32_t segment = 0; segment < 5; ++segment)
                resumeFile.readSegmentCounter(segment);
        }
    }

    void unpackArchive(soak::Dice& dice) const
    {
        const std::wstring path = test::writeFile(work + L"\\package.zip", mutate(archive, dice));
        UnzipHandler unzip;
        if (unzip.openZip(path)) {
            unzip.listEntries();
            // An entry whose changed name leads out of this folder, say with "..\\", would put a
            // file where expectNothingWrittenOutside can find it.
            unzip.extractAll(work + L"\\out");
            unzip.closeZip();
        }
    }

    /// A whole install from a media folder whose description or archive was changed.
    void installMutatedMedia(soak::Dice& dice)
    {
        const std::wstring mutated = test::makeFolder(work + L"\\media");
        // Works on a copy, as the original media must stay valid for the later rounds and for
        // readValidationData.
        for (const auto& name : std::filesystem::directory_iterator(media))
            std::filesystem::copy_file(name.path(), mutated + L"\\" + name.path().filename().wstring());
        if (dice.chance(50))
            test::writeFile(mutated + L"\\Application.json", mutate(applicationJson, dice));
        else
            test::writeFile(mutated + L"\\Core.zip", mutate(archive, dice));

        const ProgressRecord end = run(WorkflowType::Install, Driver(product).media(mutated));
        // Completing and failing are both fine, as the change may hit a byte that does not matter.
        // Nobody cancels, so that state would be wrong.
        EXPECT_NE(end.state, FELKO_PROGRESS_CANCELLED) << end.outcome();
        wipeMachine();
    }

    void expectNothingWrittenOutside()
    {
        // What the reader wrote in its own folder is allowed and goes first, which also gives the
        // next round an empty start.
        test::removeTree(work);
        EXPECT_EQ(listing(temp.path(), work), before);
        // The listing compares paths only, so an overwritten file would not show in it. The
        // sentinel's content does show it.
        EXPECT_EQ(test::readFile(outside + L"\\sentinel.txt"), "sentinel");
    }

    Product product{L"MUTE", L"1.0"};
    std::wstring media;
    // The valid samples. mutate takes its text by value, so they stay unchanged and each round
    // starts from sound input.
    std::string archive;
    std::string applicationJson;
    std::string validationData;
    std::string driverXml;
    std::string resumeState;
    std::string manifest;
    std::wstring outside;
    std::vector<std::wstring> before;
    /// Where each reader works. Nothing may appear beside it.
    const std::wstring work = temp / L"work";
};

TEST_F(MutationSoak, ReadersOnlyEverRefuse)
{
    for (int round = 0, count = soak::rounds(10'000); round < count; ++round) {
        SOAK_ROUND(round);
        soak::Dice dice(round);
        // Six readers get 15 numbers in a hundred each and the whole install gets the last 10. A
        // draw of 72, for example, falls between 60 and 74 and picks the manifest.
        const auto reader = static_cast<int>(dice.between(0, 99));
        if (reader < 15)
            readDriverXml(dice);
        else if (reader < 30)
            evaluateCondition(dice);
        else if (reader < 45)
            readValidationData(dice);
        else if (reader < 60)
            readResumeState(dice);
        else if (reader < 75)
            generateFromManifest(dice);
        else if (reader < 90)
            unpackArchive(dice);
        else
            installMutatedMedia(dice);
        expectNothingWrittenOutside();
        if (HasFailure())
            return;
    }
}

} // namespace
