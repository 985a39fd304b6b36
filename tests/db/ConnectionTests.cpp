#include "core/sync/Thread.h"
#include "db/LumDBCommunicator.h"
#include "support/DatabaseTest.h"

#include <functional>
#include <numeric>

namespace {

using Connection = DatabaseTest;
using enum LumOpenMode;

std::vector<std::string> storedProducts()
{
    return RawDatabase()("SELECT SAPCode FROM product_installation_info");
}

/// Skips every pause of the library; the first one also lets another connection go, from the thread that waits.
class ReleaseAtFirstPause final : public Clock {
public:
    explicit ReleaseAtFirstPause(std::function<void()> release) : release_(std::move(release)) { replace(this); }
    ~ReleaseAtFirstPause() override { replace(&previous_); }

    int pauses() const noexcept { return pauses_; }

private:
    bool elapse(std::chrono::milliseconds, const Event*) override
    {
        if (pauses_++ == 0)
            release_();
        return true;
    }

    Clock& previous_ = current();
    std::function<void()> release_;
    int pauses_ = 0;
};

TEST_F(Connection, ReadingLeavesNoDatabaseBehind)
{
    EXPECT_EQ(databaseErrorOf([] { FelkoDBHelper(Read, OpenRetry::None); }), L"22");
    EXPECT_EQ(log.find(L"Failed to open Lum database with error 22.").value().level, LogLevel::Fatal);
    EXPECT_TRUE(test::exists(test::makerCommonFolder() + L"\\caps"));

    EXPECT_EQ(FelkoDBHelper(Read).getProductInstallStatus(app), ProductStatus::Missing);
    EXPECT_FALSE(test::exists(test::databasePath()));
}

TEST_F(Connection, AReaderThatMadeTheFileKeepsItOnceItHoldsRecords)
{
    {
        const FelkoDBHelper reader(Read);
        FelkoDBHelper(Write).setPackageInstallStatus(app, {L"Core", L"1"});
    }
    EXPECT_THAT(FelkoDBHelper(Read).getInstalledPackageList(app), testing::SizeIs(1));

    test::removeDatabases();
    FelkoDBHelper(Read).setProductInstallStatus(app);
    EXPECT_THAT(storedProducts(), ElementsAre("APP"));
}

TEST_F(Connection, AFileThatIsNoDatabaseIsRefusedAndKept)
{
    const std::string noise = test::randomBytes(5000);
    test::writeFile(test::databasePath(), noise);
    EXPECT_EQ(databaseErrorOf(createProductDatabase), L"23");
    EXPECT_EQ(test::readFile(test::databasePath()), noise);
}

TEST_F(Connection, WithoutAFolderNoThrowAwayDatabaseIsOpened)
{
    const test::UnknownCommonFiles unknown;
    EXPECT_EQ(databaseErrorOf(createProductDatabase), L"22");
}

TEST_F(Connection, WritesShowTogetherAtTheCommitAndARollbackDropsThem)
{
    FelkoDBHelper db(Write);
    db.setProductInstallStatus(app);
    EXPECT_THAT(storedProducts(), IsEmpty());
    db.commit();
    EXPECT_THAT(storedProducts(), ElementsAre("APP"));
    EXPECT_THAT(db.getInstalledProductList(ProductListScope::All), ElementsAre(app));

    {
        FelkoDBHelper undone(Write);
        undone.deleteProductRecords(app);
        undone.rollback();
    }
    EXPECT_THAT(storedProducts(), ElementsAre("APP"));
    EXPECT_FALSE(log.has(L"error in committing"));
}

TEST_F(Connection, AFailedWriteThrowsAndTheEarlierOnesAreCommitted)
{
    createProductDatabase();
    RawDatabase()("CREATE TRIGGER refuse BEFORE INSERT ON product_installation_meta_info "
                  "BEGIN SELECT RAISE(ABORT, 'no'); END");

    EXPECT_EQ(databaseErrorOf([this] {
                  FelkoDBHelper db(Write);
                  db.setProductInstallStatus(app);
                  db.setProductMetaInfo(app, LumProductMetaKey::Name, L"App");
              }),
              L"8");
    EXPECT_TRUE(
        log.has(L"Error in setting product meta info for sapCode:APP, version:1.2, infoKey:7, infoKeyValue:App"));
    EXPECT_THAT(storedProducts(), ElementsAre("APP"));
}

TEST_F(Connection, ACommitThatAReaderBlocksThrowsAfterSixSeconds)
{
    createProductDatabase();
    {
        const RawDatabase reader;
        reader("BEGIN; SELECT * FROM lum_meta");
        FelkoDBHelper db(Write);
        db.setProductInstallStatus(app);

        EXPECT_EQ(databaseErrorOf([&db] { db.commit(); }), L"14");
        EXPECT_TRUE(log.has(L"error in committing transaction Install"));
        const auto pauses = clock.pauses();
        EXPECT_EQ(std::reduce(pauses.begin(), pauses.end()), 6s);
    }
    EXPECT_THAT(storedProducts(), IsEmpty());
}

TEST_F(Connection, AWriterThatCannotBeginItsTransactionFailsBeforeAnyStatement)
{
    createProductDatabase();
    const RawDatabase writer;
    writer("BEGIN IMMEDIATE");

    // Were it let go on, its statements would commit one by one as soon as the other writer is done.
    EXPECT_EQ(databaseErrorOf([] { const FelkoDBHelper db(Write); }), L"14");
    EXPECT_TRUE(log.has(L"Could not begin a transaction in the Lum database with error 14."));
}

TEST_F(Connection, AWriteThatReadsFirstWaitsForAnotherWriter)
{
    createProductDatabase();
    const RawDatabase writer;
    writer("BEGIN IMMEDIATE; INSERT INTO lum_meta VALUES ('other', 'writer')");
    const ReleaseAtFirstPause release([&writer] { writer("COMMIT"); });

    FelkoDBHelper db(Write);
    EXPECT_EQ(db.getProductInstallStatus(app), ProductStatus::Missing);
    db.setProductInstallStatus(app);
    db.commit();
    EXPECT_THAT(storedProducts(), ElementsAre("APP"));
    EXPECT_GT(release.pauses(), 0);
}

TEST_F(Connection, ABusyAnswerThatCameAtOnceIsTriedAgainAfterAPause)
{
    createProductDatabase();
    SqliteConnection reader(1000ms);
    ASSERT_EQ(reader.open(test::databasePath(), true), SQLITE_OK);
    ASSERT_EQ(reader.run("BEGIN"), SQLITE_OK);
    ASSERT_EQ(reader.run("SELECT * FROM lum_meta"), SQLITE_OK);

    // Holding its read lock, the reader could never be let write while the other writer waits for it to go.
    const RawDatabase writer;
    writer("BEGIN IMMEDIATE");
    const ReleaseAtFirstPause release([&writer] { writer("ROLLBACK"); });
    EXPECT_EQ(reader.runWhileBusy(6, "INSERT INTO lum_meta VALUES ('reader', 'wrote')"), SQLITE_OK);
    EXPECT_EQ(release.pauses(), 1);
}

TEST_F(Connection, AHandleIsValidUntilItIsClosed)
{
    const LumDBHandle handle = LumWrapper::openDB(Write).value;
    const ProductRowKey product{L"APP", L"1", ProcessorFamily::X64};
    EXPECT_EQ(LumWrapper::isProductInstalled(handle, product).status, LumDBError::NotFound);

    // Without a family the key would reach the rows of every platform.
    EXPECT_EQ(LumWrapper::getCommunicator(handle)->deleteProductRecords({L"APP", L"1"}), LumDBError::BadArgument);

    EXPECT_EQ(LumWrapper::closeDB(handle), LumDBError::Success);
    EXPECT_EQ(LumWrapper::closeDB(handle), LumDBError::UnknownHandle);
    EXPECT_EQ(LumWrapper::closeDB(LumDBHandle::None), LumDBError::BadArgument);
    EXPECT_EQ(LumWrapper::isProductInstalled(handle, product).status, LumDBError::UnknownHandle);
}

TEST_F(Connection, ThreadsOpenAndCloseSideBySide)
{
    constexpr int kThreads = 4, kRounds = 25;
    FelkoDBHelper(Write).setProductMetaInfo(app, LumProductMetaKey::Name, L"App");
    Clock::replace(nullptr);

    std::atomic<int> found = 0;
    {
        std::vector<Thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.push_back(startThread([&] {
                for (int round = 0; round < kRounds; ++round)
                    found += FelkoDBHelper(Read).getProductMetaInfo(app, LumProductMetaKey::Name) == L"App";
            }));
        }
    }
    EXPECT_EQ(found, kThreads * kRounds);
}

} // namespace
