/*
 * Lets update, install and download run into a full disk on a small drive of their own. A round
 * installs the first build, records its files, fills the drive up to a random remainder and starts
 * one of four operations. A failed run must leave the installed files as recorded, and the files
 * in the keep folder must be the same however the run ends. The clean-up then frees the drive for
 * the next round, which starts again from the first build.
 */
#include "soak/Soak.h"
#include "workflow/WorkflowTest.h"

namespace {

/// A small file system of its own, which scripts/soak-disk mounts as this drive.
constexpr wchar_t kDisk[] = L"T:";

std::wstring onDisk(std::wstring_view path)
{
    return concat(kDisk, L"\\", path);
}

std::uint64_t freeBytes()
{
    ULARGE_INTEGER free{};
    // This is the space that the calling user may take, which a quota can make smaller than what
    // the drive has free. If the call fails, the answer is 0 and leaveFree writes nothing.
    GetDiskFreeSpaceExW(onDisk(L"").c_str(), &free, nullptr, nullptr);
    return free.QuadPart;
}

/// Leaves about so many bytes free, or fewer. What it writes goes with the next call.
void leaveFree(std::uint64_t bytes)
{
    const std::wstring filler = onDisk(L"filler.bin");
    // The old filler must go before the free space is measured, or its size would count as taken.
    // CREATE_NEW would also refuse a file that is still there.
    DeleteFileW(filler.c_str());
    // With 10,000,000 bytes free and 3,000,000 asked for, the filler gets 7,000,000: 106 full
    // blocks of 65,536 bytes and a last piece of 53,184.
    const std::uint64_t size = freeBytes() > bytes ? freeBytes() - bytes : 0;
    const UniqueFile file(CreateFileW(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    const std::string block(64 * 1024, 'f');
    for (std::uint64_t written = 0; written < size; written += block.size()) {
        DWORD done = 0;
        const auto piece = static_cast<DWORD>(std::min<std::uint64_t>(block.size(), size - written));
        // A failed or short write means that the drive is full already, which suits the purpose,
        // so it ends the filling without an error.
        if (!WriteFile(file.get(), block.data(), piece, &done, nullptr) || done != piece)
            break;
    }
}

/// Runs out of space at random moments of a download, an extraction and an install. The run must fail with a status,
/// and no file that was there before may be lost.
class DiskSoak : public WorkflowTest {
protected:
    DiskSoak()
    {
        first.package(L"Core").file(L"bin/app.exe", "one").file(L"core.bin", test::Content::generated(300'000, 1));
        first.package(L"Data").file(L"data/big.bin", test::Content::generated(1'000'000, 2));
        second.package(L"Core").file(L"bin/app.exe", "two").file(L"core.bin", test::Content::generated(400'000, 3));
        second.package(L"Data").file(L"data/big.bin", test::Content::generated(2'000'000, 4));
        second.package(L"Added").file(L"added/more.bin", test::Content::generated(2'000'000, 5));
        other.package(L"Core").file(L"other.bin", test::Content::generated(3'000'000, 6));

        firstRequest.emplace(onMedia(first).installDir(onDisk(L"Apps")));
        secondOnMedia.emplace(onMedia(second).installDir(onDisk(L"Apps")).rollback());
        otherOnline.emplace(online(other).installDir(onDisk(L"Other")));
        // Called for its effect alone: the download case builds its own request and needs the
        // second build on the server.
        online(second);
        otherRequest.emplace(onMedia(other).installDir(onDisk(L"Other")));

        for (int number = 0; number < 5; ++number)
            test::writeFile(onDisk(concat(L"keep\\", std::to_wstring(number), L".txt")), std::string(1000, 'k'));
        // Taken once, while the drive still has room. No round writes to this folder or removes
        // it, so the same record serves them all.
        kept = treeOf(onDisk(L"keep"));
    }

    // A failed ASSERT leaves the test before cleanUp, and the filler would then keep the drive
    // full for whatever runs next.
    ~DiskSoak() override { DeleteFileW(onDisk(L"filler.bin").c_str()); }

    void cleanUp()
    {
        // The filler goes first, so that the steps after it have room to work. The keep folder is
        // left out of the list on purpose, as later rounds compare it.
        DeleteFileW(onDisk(L"filler.bin").c_str());
        wipeMachine();
        for (const wchar_t* folder : {L"Apps", L"Other", L"media", L"zervaTemp"})
            test::removeTree(onDisk(folder));
    }

    Product first{L"SOAK", L"1.0"};
    Product second{L"SOAK", L"2.0"};
    Product other{L"OTHER", L"1.0"};
    std::optional<Driver> firstRequest;
    std::optional<Driver> secondOnMedia;
    std::optional<Driver> otherOnline;
    std::optional<Driver> otherRequest;
    FileTree kept;
};

TEST_F(DiskSoak, AFullDiskFailsTheRunAndLosesNoFile)
{
    soak::Outcomes outcomes;
    for (int round = 0, count = soak::rounds(40); round < count; ++round) {
        SOAK_ROUND(round);
        soak::Dice dice(round);
        ASSERT_EQ(install(*firstRequest), "completed");
        // Made while there is still room, so that a full drive hits the download itself and not
        // its preparation.
        test::makeFolder(onDisk(L"media"));
        const FileTree installed = treeOf(onDisk(L"Apps"));
        // The generated files of the second build come to 4,400,000 bytes, so the range reaches
        // from no room at all to well above one copy of them.
        leaveFree(dice.between(0, 8'000'000));

        ProgressRecord end;
        switch (dice.between(0, 3)) {
        case 0:
            end = run(WorkflowType::Update, *secondOnMedia);
            break;
        case 1:
            end = run(WorkflowType::Install, *otherOnline);
            break;
        case 2:
            end = run(WorkflowType::Download, Driver(second).site(server.url()).media(onDisk(L"media")));
            break;
        default:
            end = run(WorkflowType::Install, *otherRequest);
            break;
        }
        outcomes.note(end.outcome());
        EXPECT_NE(end.code, Status::BadRequest) << "the requests themselves are sound";

        EXPECT_EQ(treeOf(onDisk(L"keep")), kept) << "a file that was there before is lost";
        if (end.state == FELKO_PROGRESS_FAILED) {
            EXPECT_NE(end.code, Status::Success);
            // The counts come first because they print briefly. The full comparison uses
            // EXPECT_TRUE, since EXPECT_EQ would print the trees with their contents.
            EXPECT_EQ(treeOf(onDisk(L"Apps")).size(), installed.size()) << end.outcome();
            EXPECT_TRUE(treeOf(onDisk(L"Apps")) == installed) << "the installed build must stay whole";
        } else {
            EXPECT_EQ(end.state, FELKO_PROGRESS_COMPLETED) << end.outcome();
        }
        cleanUp();
        if (HasFailure())
            return;
    }
    outcomes.print();
}

} // namespace
