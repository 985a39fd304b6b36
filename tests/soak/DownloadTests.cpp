/*
 * Checks that an online install never leaves wrong bytes behind when the server misbehaves. The
 * fixture first installs without faults and keeps the resulting files as the reference. A round
 * then gives the server one to three random rules, runs the same request again and compares
 * whatever lies in the install folder with that reference. A run may complete or fail with a
 * status, but nothing else. Rules and machine are reset before the next round.
 */
#include "soak/Soak.h"
#include "workflow/WorkflowTest.h"

namespace {

/// Installs online through a server that, at random, cuts, corrupts, delays and refuses its answers.
class DownloadSoak : public WorkflowTest {
protected:
    DownloadSoak()
    {
        product.validation({.segmentSize = kSegmentSize});
        product.package(L"Core")
            .file(L"bin/app.exe", "program")
            .file(L"core.bin", test::Content::generated(700'000, 1));
        product.package(L"Data").file(L"data/one.bin", test::Content::generated(500'000, 2, 50));
        product.package(L"More").file(L"more/two.bin", test::Content::generated(300'000, 3));
        request.emplace(online(product).fastDownload());

        // This must run before any rule is added, as expectNoWrongBytes judges every later round
        // by the files that it leaves.
        EXPECT_EQ(install(*request), "completed");
        wholeFiles = filesOf(product);
        EXPECT_EQ(uninstall(product), "completed");
    }

    /// A rule for GET requests, of one file or of all, spent after a few requests.
    test::When someRequests(soak::Dice& dice) const
    {
        static const std::array<std::string, 4> kPaths{"", "/Core.zip", "/Data.zip", "/More.zip"};
        const std::string& file = dice.pick(kPaths);
        // An empty choice leaves the path empty, so that the rule is not tied to one file.
        // Otherwise the archive's name is put behind the product's path on the site. The braces
        // also fix the order of the draws, from left to right, so that they do not depend on the
        // compiler.
        return {.method = "GET",
                .path = file.empty() ? std::string() : toUTF8String(product.sitePath()) + file,
                .offset = dice.chance(50) ? std::optional<std::uint64_t>(dice.between(0, 600'000)) : std::nullopt,
                .times = static_cast<int>(dice.between(1, 4))};
    }

    void addFault(soak::Dice& dice)
    {
        // Drawn before the switch, so that the draws for the rule always precede those for the
        // fault.
        const test::When when = someRequests(dice);
        switch (dice.between(0, 4)) {
        case 0:
            server.cut(when, dice.between(0, 400'000));
            break;
        case 1:
            server.corrupt(when);
            break;
        case 2:
            server.fail(when, static_cast<int>(dice.pick(std::array{403, 404, 416, 500, 503})));
            break;
        case 3:
            server.drop(when);
            break;
        default: {
            const auto delay = static_cast<DWORD>(dice.between(10, 1500));
            // The delay is captured by value, because the server calls this after addFault has
            // returned.
            server.tamper(when, [delay](const test::Request&, test::Answer&) { Sleep(delay); });
            break;
        }
        }
    }

    /// Whatever is in the install folder must be what the publisher made, whether the run completed or not.
    void expectNoWrongBytes(const ProgressRecord& end)
    {
        const FileTree files = filesOf(product);
        // The loop below accepts a missing file, as a failed run may have stopped early. Only with
        // this count does a completed install have to match the reference in full.
        if (end.outcome() == "completed") {
            EXPECT_EQ(files.size(), wholeFiles.size()) << "a completed install must have every file";
        }
        // A file that is cut short fails here as well as a corrupted one, since its whole content
        // is compared.
        for (const auto& [path, bytes] : files) {
            const auto whole = wholeFiles.find(path);
            EXPECT_TRUE(whole != wholeFiles.end() && whole->second == bytes)
                << toUTF8String(path) << " holds bytes that were never published";
        }
    }

    static constexpr std::uint32_t kSegmentSize = 128 * 1024;
    Product product{L"SOAK", L"1.0"};
    std::optional<Driver> request;
    FileTree wholeFiles;
};

TEST_F(DownloadSoak, GivesTheRightBytesOrAFailureNeverWrongBytes)
{
    soak::Outcomes outcomes;
    for (int round = 0, count = soak::rounds(100); round < count; ++round) {
        SOAK_ROUND(round);
        soak::Dice dice(round);
        for (auto faults = dice.between(1, 3); faults > 0; --faults)
            addFault(dice);

        const ProgressRecord end = run(WorkflowType::Install, *request);
        EXPECT_TRUE(end.state == FELKO_PROGRESS_COMPLETED ||
                    (end.state == FELKO_PROGRESS_FAILED && end.code != Status::Success))
            << end.outcome();
        expectNoWrongBytes(end);
        outcomes.note(end.outcome());

        // A rule that was not used up, such as one for a file that the run never reached, would
        // otherwise disturb the next round.
        server.clearRules();
        wipeMachine();
        if (HasFailure())
            return;
    }
    outcomes.print();
}

} // namespace
