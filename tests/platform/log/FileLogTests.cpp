#include "core/FileIO.h"
#include "core/sync/Thread.h"
#include "core/text/Strings.h"
#include "platform/log/LogLine.h"
#include "platform/log/LogTargetDefault.h"
#include "platform/log/LogTargetRegistry.h"
#include "platform/log/Logger.h"
#include "platform/system/OSUtils.h"
#include "support/ImportSlot.h"
#include "support/TestClock.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

extern decltype(&CreateFileW) fileOpener asm("__imp_CreateFileW");
extern decltype(&ReadFile) fileReader asm("__imp_ReadFile");

using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace {

constexpr std::size_t kSizeLimit = 10 * 1024 * 1024;
constexpr std::string_view kMark = "\xFF\xFE";

class FileLog : public testing::Test {
protected:
    FileLog() { clock_.setLocalTime(2026, 10, 1, 7, 3, 9); }
    ~FileLog() override { getLogTargetRegistry().removeLogTarget(target_); }

    void start()
    {
        ASSERT_TRUE(target_.setLogFolder(folder_.path()));
        target_.updateLogLevel();
        ASSERT_TRUE(getLogTargetRegistry().addLogTarget(target_));
    }

    void fillLog(std::size_t size)
    {
        test::writeFile(path_, std::string(kMark) + std::string(size - kMark.size(), 'x'));
    }

    std::vector<std::wstring> lines() const
    {
        const std::string bytes = test::readFile(path_);
        EXPECT_TRUE(bytes.starts_with(kMark));
        const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()) + 1, bytes.size() / 2 - 1);
        std::vector<std::wstring> lines = splitString(text, L"\r\n");
        std::erase(lines, L"");
        return lines;
    }

    std::vector<std::wstring> messages() const
    {
        std::vector<std::wstring> messages;
        for (const std::wstring& line : lines())
            messages.push_back(splitString(line, L" | ").back());
        return messages;
    }

    std::vector<std::wstring> files() const
    {
        std::vector<std::wstring> names;
        for (const auto& file : test::readTree(folder_.path()))
            names.push_back(file.first);
        return names;
    }

    test::TestClock clock_;
    const test::TempFolder folder_;
    const std::wstring path_ = folder_ / L"VUD.log";
    yova::LogTargetDefault target_{L"ZOR"};
    yova::Logger logger_{"ZOR"};
};

/// The log file that may not be opened for appending, when there is one.
const wchar_t* refusedLog = nullptr;
decltype(&CreateFileW) realFileOpener = nullptr;

HANDLE WINAPI openAllButTheRefusedLog(LPCWSTR path, DWORD access, DWORD sharing, LPSECURITY_ATTRIBUTES security,
                                      DWORD disposition, DWORD flags, HANDLE model)
{
    if (refusedLog && disposition == OPEN_ALWAYS && lstrcmpiW(path, refusedLog) == 0) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    return realFileOpener(path, access, sharing, security, disposition, flags, model);
}

/// Somebody who gives a file of theirs the log's name, once the log has been read to its end, as a rotation copies it.
struct NameTakeOver {
    std::wstring log;
    std::wstring away;
    std::wstring theirs;
    BY_HANDLE_FILE_INFORMATION identity{};
};
NameTakeOver* takeOver = nullptr;
decltype(&ReadFile) realFileReader = nullptr;

BY_HANDLE_FILE_INFORMATION identityOf(const std::wstring& path)
{
    BY_HANDLE_FILE_INFORMATION identity{};
    const UniqueFile file = openForReading(path);
    EXPECT_TRUE(GetFileInformationByHandle(file.get(), &identity)) << path;
    return identity;
}

bool isFileOf(HANDLE file, const BY_HANDLE_FILE_INFORMATION& identity)
{
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileInformationByHandle(file, &information) &&
           information.dwVolumeSerialNumber == identity.dwVolumeSerialNumber &&
           information.nFileIndexLow == identity.nFileIndexLow && information.nFileIndexHigh == identity.nFileIndexHigh;
}

BOOL WINAPI readThenTakeTheLogsName(HANDLE file, LPVOID buffer, DWORD size, LPDWORD count, LPOVERLAPPED overlapped)
{
    const BOOL read = realFileReader(file, buffer, size, count, overlapped);
    const DWORD error = GetLastError();
    if (read && count && *count == 0 && takeOver && isFileOf(file, takeOver->identity)) {
        if (MoveFileW(takeOver->log.c_str(), takeOver->away.c_str()))
            CreateHardLinkW(takeOver->log.c_str(), takeOver->theirs.c_str(), nullptr);
        takeOver = nullptr;
    }
    SetLastError(error);
    return read;
}

/// The file whose reads fail beyond its first bytes, as on a failing disk.
const BY_HANDLE_FILE_INFORMATION* unreadable = nullptr;

BOOL WINAPI failReadsBeyondTheStart(HANDLE file, LPVOID buffer, DWORD size, LPDWORD count, LPOVERLAPPED overlapped)
{
    LARGE_INTEGER position{};
    if (unreadable && isFileOf(file, *unreadable) && SetFilePointerEx(file, {}, &position, FILE_CURRENT) &&
        position.QuadPart > 0) {
        SetLastError(ERROR_CRC);
        return FALSE;
    }
    return realFileReader(file, buffer, size, count, overlapped);
}

} // namespace

TEST_F(FileLog, WritesOneLineForEachRecordAtItsLevel)
{
    start();
    clock_.advance(42ms);
    logger_.debug(L"below the level");
    logger_.errorWithContext(L"job", L"run", L"%s %d", L"wide", 1);
    logger_.logA(LogLevel(35), nullptr, "Tester", "%s", "\xE2\x82\xAC");
    logger_.warnWithContext(L"job", nullptr, L"without a function");
    yova::Logger("other").info(L"of another name");

    const std::wstring thread = std::to_wstring(GetCurrentThreadId());
    EXPECT_THAT(lines(),
                ElementsAre(L"10/01/26 07:03:09:042 | [ERROR] |  |  |  | job | run |  | " + thread + L" | wide 1",
                            L"10/01/26 07:03:09:042 | [ALL] |  |  |  |  |  | Tester | " + thread + L" | \u20AC"));
}

TEST_F(FileLog, ATriggerFileLowersTheLevel)
{
    const std::wstring trigger = test::writeFile(*OSUtils::GetTempFolderPath() + L"VUD.debug");
    start();
    test::removeTree(trigger);
    logger_.trace(L"trace");
    logger_.debug(L"debug");
    EXPECT_THAT(messages(), ElementsAre(L"debug"));
}

TEST_F(FileLog, KeepsSecretsOut)
{
    EXPECT_EQ(maskMessage(L"<PassWord>a</password><password></password></user><user>b</USER><password>c</password>"),
              L"<PassWord>****</password><password></password></user><user>****</USER><password>****</password>");

    start();
    const std::wstring padding(4070, L'.');
    logger_.info(L"%s<ProxyPassword>secret beyond the cut</ProxyPassword>", padding.c_str());
    logger_.info(L"Bearer eyJhbGci.eyJzdWIi.c2ln");
    logger_.info(L"eyJ once");
    EXPECT_THAT(messages(),
                ElementsAre(padding + L"<ProxyPassword>****", L"Found access/device token. Log skipped.", L"eyJ once"));
    EXPECT_TRUE(contains(lines().at(1), L"[WARN]"));
}

TEST_F(FileLog, RotatesAtExactlyTheLimitAndBeginsWithTheHeader)
{
    fillLog(kSizeLimit - 1);
    start();
    EXPECT_THAT(files(), ElementsAre(L"VUD.log"));
    getLogTargetRegistry().removeLogTarget(target_);

    fillLog(kSizeLimit);
    start();
    logger_.info(L"first");

    EXPECT_EQ(test::readFile(folder_ / L"VUD 2026-10-1 07-03-09.log").size(), kSizeLimit);
    const std::wstring rule(78, L'*');
    EXPECT_THAT(messages(), ElementsAre(rule, L"Bit: 64", testing::_, L"OS Locale: en_US", L"OS Name: Windows 10",
                                        L"OS Version: 10.0.0", rule, L"first"));
}

TEST_F(FileLog, ChecksItsSizeEveryQuarterOfAnHour)
{
    fillLog(kSizeLimit - 2);
    start();
    clock_.advance(899s);
    logger_.info(L"over the limit");
    clock_.advance(1s);
    logger_.info(L"stamps the time");
    EXPECT_THAT(files(), ElementsAre(L"VUD.log"));
    logger_.info(L"rotates");
    EXPECT_THAT(files(), ElementsAre(L"VUD 2026-10-1 07-18-09.log", L"VUD.log"));
}

TEST_F(FileLog, OpensTheFileAgainAtTheNextRecordWhenARotationCouldNot)
{
    const test::ImportSlot opens(fileOpener, openAllButTheRefusedLog, realFileOpener);
    fillLog(kSizeLimit - 2);
    start();
    clock_.advance(900s);
    logger_.info(L"over the limit");

    refusedLog = path_.c_str();
    logger_.info(L"lost");
    refusedLog = nullptr;
    logger_.info(L"written");

    EXPECT_THAT(files(), ElementsAre(L"VUD 2026-10-1 07-18-09.log", L"VUD.log"));
    const std::vector<std::wstring> written = messages();
    ASSERT_EQ(written.size(), 8U);
    EXPECT_EQ(written.front(), std::wstring(78, L'*'));
    EXPECT_EQ(written.back(), L"written");
}

TEST_F(FileLog, PrunesByDateAndNotByText)
{
    for (const auto name :
         {L"VUD 2026-9-30 10-00-00.log", L"VUD 2026-9-30 23-00-00.log", L"VUD 2026-9-2 01-00-00.log", L"other.txt"})
        test::writeFile(folder_ / name);
    fillLog(kSizeLimit);
    start();
    EXPECT_THAT(files(), UnorderedElementsAre(L"VUD.log", L"VUD 2026-10-1 07-03-09.log", L"VUD 2026-9-30 23-00-00.log",
                                              L"other.txt"));
}

TEST_F(FileLog, TheKeepMarkerStopsPruning)
{
    test::writeFile(folder_ / L"qel.trace", "keeplogs");
    const std::wstring old = test::writeFile(folder_ / L"VUD 2020-1-1 01-00-00.log");
    fillLog(kSizeLimit);
    start();
    EXPECT_TRUE(test::exists(old));
}

TEST_F(FileLog, AFailedCopyLeavesTheLogWholeAndNoArchive)
{
    fillLog(kSizeLimit);
    const UniqueFile reader = openForReading(path_);
    test::makeFolder(folder_ / L"VUD 2026-10-1 07-03-09.log");
    for (int number = 2; number <= 10; ++number)
        test::makeFolder(folder_ / (L"VUD 2026-10-1 07-03-09 (" + std::to_wstring(number) + L").log"));
    start();
    EXPECT_THAT(files(), ElementsAre(L"VUD.log"));
    EXPECT_EQ(fileSize(reader), kSizeLimit);
}

TEST_F(FileLog, KeepsNoPartOfACopy)
{
    fillLog(kSizeLimit);
    const BY_HANDLE_FILE_INFORMATION log = identityOf(path_);
    const test::ImportSlot reads(fileReader, failReadsBeyondTheStart, realFileReader);
    unreadable = &log;
    start();
    unreadable = nullptr;

    EXPECT_THAT(files(), ElementsAre(L"VUD.log"));
    EXPECT_EQ(test::readFile(path_).size(), kSizeLimit);
}

TEST_F(FileLog, ArchivesUnderTheNextNameAndNeverThroughAnotherNameOfSomebodysFile)
{
    const test::TempFolder elsewhere;
    const std::wstring theirs = test::writeFile(elsewhere / L"theirs.log", "theirs");
    ASSERT_TRUE(CreateHardLinkW((folder_ / L"VUD 2026-10-1 07-03-09.log").c_str(), theirs.c_str(), nullptr));
    test::makeFolder(folder_ / L"VUD 2026-10-1 07-03-09 (2).log");
    fillLog(kSizeLimit);
    start();

    EXPECT_TRUE(test::readFile(theirs) == "theirs");
    EXPECT_EQ(test::readFile(folder_ / L"VUD 2026-10-1 07-03-09 (3).log").size(), kSizeLimit);
    EXPECT_EQ(test::readFile(path_), kMark);
}

TEST_F(FileLog, EmptiesNothingThatTakesTheLogsNameOnceItIsCopied)
{
    const test::TempFolder elsewhere;
    NameTakeOver somebody{.log = path_,
                          .away = elsewhere / L"moved.log",
                          .theirs = test::writeFile(elsewhere / L"theirs.log", std::string(kMark) + "theirs")};
    fillLog(kSizeLimit);
    somebody.identity = identityOf(path_);
    const test::ImportSlot reads(fileReader, readThenTakeTheLogsName, realFileReader);
    takeOver = &somebody;
    start();
    takeOver = nullptr;

    EXPECT_TRUE(test::readFile(somebody.theirs) == std::string(kMark) + "theirs");
    EXPECT_EQ(test::readFile(folder_ / L"VUD 2026-10-1 07-03-09.log").size(), kSizeLimit);
}

TEST_F(FileLog, MovesAFileOfAnotherEncodingAside)
{
    test::writeFile(path_, "narrow text");
    start();
    EXPECT_EQ(test::readTree(folder_.path()),
              (test::FileTree{{L"VUD.log", std::string(kMark)}, {L"VUD 2026-10-1 07-03-09.log", "narrow text"}}));
}

TEST_F(FileLog, RefusesAFolderBehindALink)
{
    test::makeFolderLink(folder_ / L"link", test::makeFolder(folder_ / L"elsewhere"));
    EXPECT_FALSE(target_.setLogFolder(folder_ / L"link"));
    EXPECT_FALSE(getLogTargetRegistry().addLogTarget(target_));
    EXPECT_THAT(files(), testing::IsEmpty());
}

TEST_F(FileLog, WritesNothingThroughAnotherNameOfTheFile)
{
    const test::TempFolder elsewhere;
    const std::string theirs = std::string(kMark) + "theirs";
    const std::wstring outside = test::writeFile(elsewhere / L"theirs.log", theirs);
    ASSERT_TRUE(CreateHardLinkW(path_.c_str(), outside.c_str(), nullptr));

    EXPECT_FALSE(target_.setLogFolder(folder_.path()));
    EXPECT_FALSE(getLogTargetRegistry().addLogTarget(target_));
    logger_.info(L"lost");
    EXPECT_EQ(test::readFile(outside), theirs);
}

TEST_F(FileLog, LosesOnlyTheRecordsThatMeetAStuckMutex)
{
    start();
    const UniqueHandle mutex(CreateMutexW(nullptr, FALSE, L"VUD.log"));
    ASSERT_EQ(WaitForSingleObject(mutex.get(), 0), WAIT_OBJECT_0);
    const Thread writer = startThread([&] {
        for (int i = 0; i < 100; ++i)
            logger_.info(L"lost");
    });
    EXPECT_TRUE(writer.waitFor(60s)) << "only the first record may wait";
    ReleaseMutex(mutex.get());

    logger_.info(L"written");
    EXPECT_THAT(messages(), ElementsAre(L"written"));
}

TEST_F(FileLog, RemovalWaitsForRecordsInFlight)
{
    struct SlowTarget final : yova::LogTargetBase {
        using LogTargetBase::LogTargetBase;
        bool open() override { return true; }
        void close() override {}
        bool accepts(LogLevel) const noexcept override { return true; }
        void logWide(const LogRecord&) override
        {
            entered.set();
            released.wait();
        }
        Event entered, released;
    } slow(L"ZOR");

    ASSERT_TRUE(getLogTargetRegistry().addLogTarget(slow));
    const Thread writer = startThread([&] { logger_.info(L"in flight"); });
    slow.entered.wait();
    const Thread remover = startThread([&] { getLogTargetRegistry().removeLogTarget(slow); });
    EXPECT_FALSE(remover.waitFor(100ms));
    slow.released.set();
}
