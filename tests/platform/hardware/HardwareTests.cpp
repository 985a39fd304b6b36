/*
 * Runs the whole hardware summary on the machine at hand and checks the returned JSON, the copy
 * left on disk and the log. Helpers make single probes fail, hang or hold the loader's lock, to
 * show that the summary goes on without them or ends when told to. Such tests let the stuck probe
 * go before they wait for the thread that runs the summary, since otherwise a failure would become
 * a hang. The tests at the end call the probes directly, with made-up processor data and dates.
 */
#include "core/sync/Thread.h"
#include "core/text/Strings.h"
#include "platform/hardware/HardwareProbes.h"
#include "platform/hardware/HardwareSummary.h"
#include "platform/system/ComApartment.h"
#include "support/ImportSlot.h"
#include "support/LibraryLoads.h"
#include "support/LogCapture.h"
#include "support/ObjectMaking.h"
#include "support/TestFiles.h"
#include "support/Waiting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

// The slot of the import table through which this program calls CoInitializeSecurity, declared as
// a variable under its linker name so that a test can put another function there.
extern decltype(&CoInitializeSecurity) comSecuritySetter asm("__imp_CoInitializeSecurity");

using namespace HardwareUtils;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class HardwareSummary : public testing::Test {
protected:
    // Marker and copy have fixed places below the temporary folder, so what an earlier test left
    // would change the next summary. The members are set before this body runs, so folder already
    // has its value.
    HardwareSummary() { test::removeTree(folder); }

    test::LogCapture log;
    const std::wstring folder = OSUtils::GetTempFolderPath().value() + L"Quarrendel\\KRQ";
    const std::wstring marker = folder + L"\\HWCheckMarker.trace";
    const std::wstring copy = folder + L"\\hardwareConfig.json";
};

bool hasOnlyTexts(const Json::Value& value)
{
    return value.isString() || (!value.empty() && std::all_of(value.begin(), value.end(), hasOnlyTexts));
}

using CpuidLeaves = std::map<std::pair<std::uint32_t, std::uint32_t>, CpuidRegisters>;

// Answers the probe from a table in place of the processor. The table is taken by value because
// operator[] adds an entry of zeros for a leaf that it lacks, and the caller's table must stay as
// it is.
std::optional<InstructionSet> instructionsOf(CpuidLeaves leaves)
{
    return GetSIMDInstructionSet(OSArchitecture::X64, [&](std::uint32_t leaf, std::uint32_t subLeaf) {
        return leaves[{leaf, subLeaf}];
    });
}

decltype(&CoInitializeSecurity) realComSecuritySetter;
// It outlives the test, since a probe that was left behind may still be waiting for it.
Event managementAnswers(Event::Reset::Manual);

// Holds the caller until the event is set and then passes everything on to the real function, so a
// probe that is let go late still finishes its work. The event stays set, so later calls pass at
// once.
HRESULT WINAPI setComSecurityWhenAllowed(PSECURITY_DESCRIPTOR descriptor, LONG serviceCount,
                                         SOLE_AUTHENTICATION_SERVICE* services, void* reserved, DWORD level,
                                         DWORD impersonation, void* list, DWORD capabilities, void* reserved2)
{
    managementAnswers.wait();
    return realComSecuritySetter(descriptor, serviceCount, services, reserved, level, impersonation, list, capabilities,
                                 reserved2);
}

/// Wine removes no link to a folder.
void removeLink(const std::wstring& link)
{
    // The program of the host runs on its own and is not waited for, hence the polling for the
    // link's end. A failed assertion leaves only this helper, not the test that called it.
    test::startHostProgram(L"/bin/rm", concat(L"\"", test::hostPath(link), L"\""));
    ASSERT_TRUE(test::eventually([&] { return !test::exists(link); }));
}

} // namespace

TEST_F(HardwareSummary, DescribesTheMachineInTextsAndLeavesACopy)
{
    const std::wstring program = OSUtils::GetFolderPathById(FolderId::DesktopApp).value() + L"\\KRQ\\Quarrendel.exe";
    // The summary is to name a program version, so a real module with version data, a copy of a
    // system library, is put where the program would be.
    test::writeFile(program, test::readFile(L"C:\\windows\\system32\\kernel32.dll"));

    const std::string text = toUTF8String(FetchHardwareSummary().value());
    EXPECT_EQ(test::readFile(copy), text);
    // The first line break is also the last character: the summary is a single line.
    EXPECT_EQ(text.find('\n'), text.size() - 1);

    Json::Value machine;
    ASSERT_TRUE(Json::Reader().parse(text, machine));
    EXPECT_TRUE(hasOnlyTexts(machine)) << text;
    EXPECT_THAT(machine.getMemberNames(),
                testing::IsSupersetOf({"os", "system", "volumes", "ramInGB", "processor", "krqVersion", "displays"}));
    // JsonCpp gives member names in sorted order, so ElementsAre lists them alphabetically and
    // allows no others, while the check above leaves room for more.
    EXPECT_THAT(machine["os"].getMemberNames(), ElementsAre("architecture", "buildNumber", "name", "type", "version"));
    EXPECT_THAT(machine["processor"].getMemberNames(),
                ElementsAre("frequencyInGHz", "instructionSet", "name", "numberOfCores", "vendorName"));
    EXPECT_EQ(machine["processor"]["instructionSet"][2], "HW_SSE2");
    // CPUID gives the vendor as three registers of four characters each.
    EXPECT_EQ(machine["processor"]["vendorName"].asString().size(), 12U);
    EXPECT_EQ(machine["dpiRatio"], "1");
    EXPECT_EQ(machine["volumes"][0]["name"], "C:\\");
    for (const Json::Value& volume : machine["volumes"])
        EXPECT_EQ(volume["isPrimary"], volume["name"] == "C:\\" ? "true" : "false");
}

TEST_F(HardwareSummary, IsReplacedWholeByTheMarker)
{
    // The marker's text is returned without being parsed: the byte order mark goes, CR LF becomes
    // LF, and no line break is added at the end.
    test::writeFile(marker, "\xEF\xBB\xBFnot\r\nJSON");
    EXPECT_EQ(FetchHardwareSummary(), L"not\nJSON");
    // An empty marker still counts as one and gives an empty text, not a missing result.
    test::writeFile(marker, "");
    EXPECT_EQ(FetchHardwareSummary(), L"");
    EXPECT_FALSE(test::exists(copy));
}

TEST_F(HardwareSummary, LosesOnlyWhatFails)
{
    // Folders stand where the two files belong, so the marker cannot be read as a file and the
    // copy cannot be written.
    test::makeFolder(marker);
    test::makeFolder(copy);
    test::ObjectMaking making;
    making.refuseDiagnostics();
    // The summary's own apartment is none of the display probe's.
    const ComApartment multithreaded(COINIT_MULTITHREADED);

    const std::wstring summary = FetchHardwareSummary().value();
    EXPECT_TRUE(contains(summary, L"\"system\":{") && contains(summary, L"\"processor\":{"));
    EXPECT_FALSE(contains(summary, L"displays"));
    EXPECT_TRUE(log.has(L"GetGPUDetails API Failed"));
    EXPECT_TRUE(log.has(L"CreateFileWithContentAtPath API Failed"));
}

TEST_F(HardwareSummary, LeavesNoCopyThroughALink)
{
    const std::wstring temp = OSUtils::GetTempFolderPath().value();
    // The link is tried at both levels: first the upper folder, then KRQ inside it. The removal at
    // the start of a pass clears what the former pass left.
    for (const std::wstring& link : {temp + L"Quarrendel", folder}) {
        test::removeTree(temp + L"Quarrendel");
        const test::TempFolder elsewhere;
        test::makeFolderLink(link, elsewhere.path());

        EXPECT_TRUE(contains(FetchHardwareSummary().value(), L"\"processor\":{")) << link;
        EXPECT_THAT(test::readTree(elsewhere.path()), IsEmpty()) << link;
        EXPECT_TRUE(log.has(L"No copy is left, since " + link + L" is not a folder of its own")) << link;
        // The link goes while the folder behind it still exists, and before the next removeTree
        // could meet it.
        removeLink(link);
    }
    // With the links gone the copy appears again, so it was the links that prevented it.
    test::removeTree(temp + L"Quarrendel");
    EXPECT_TRUE(FetchHardwareSummary());
    EXPECT_TRUE(test::exists(copy));
}

TEST_F(HardwareSummary, GoesOnWithoutTheSystemWhenTheManagementServiceNeverAnswers)
{
    std::optional<std::wstring> summary;
    {
        const test::ImportSlot hanging(comSecuritySetter, setComSecurityWhenAllowed, realComSecuritySetter);
        const Thread fetch = startThread([&] { summary = FetchHardwareSummary(); });
        // The outcome is kept and the event set before the assertion, because a failed assertion
        // leaves the block at once, and the fetch could then still be waiting for the event.
        const bool ended = fetch.waitFor(test::kPatience);
        managementAnswers.set();
        ASSERT_TRUE(ended);
    }
    EXPECT_FALSE(contains(summary.value(), L"\"system\""));
    EXPECT_TRUE(contains(*summary, L"\"processor\":{"));
    EXPECT_TRUE(log.has(L"In HardwareUtils::GetSystemInfo. Timed out!!! "));
    EXPECT_TRUE(log.has(L"GetSystemInfo API Failed"));
}

// A probe left behind may hold the loader's lock for good: here the system probe, stuck in loading a library. The next
// bounded call must begin its wait without the loader, and the summary goes on.
TEST_F(HardwareSummary, GoesOnWhileAProbeThatRanOutOfTimeHoldsTheLoader)
{
    std::optional<std::wstring> summary;
    // Declared first and therefore destroyed last: when an assertion fails, the objects below let
    // the probe go before the thread's own end is due.
    Thread fetch;
    // Before the fetch is joined, since even the end of a thread waits for the loader.
    const test::StuckLoad stuck;
    test::ObjectMaking making;
    making.loadStuckLibraryForManagement();
    fetch = startThread([&] { summary = FetchHardwareSummary(); });
    ASSERT_TRUE(stuck.hasBegun());

    // Only kept here and asserted after the join, so that the loader is free again whatever the
    // result. The system and processor probes are lost to the loader; the later ones still
    // deliver.
    const bool processorTimedOut =
        test::eventually([&] { return log.has(L"In CPUUtils::GetCPUDetails. Timed out!!! "); });
    stuck.release();
    fetch.join();
    ASSERT_TRUE(processorTimedOut);
    EXPECT_TRUE(log.has(L"In HardwareUtils::GetSystemInfo. Timed out!!! "));
    EXPECT_FALSE(contains(summary.value(), L"\"system\"") || contains(*summary, L"\"processor\""));
    EXPECT_TRUE(contains(*summary, L"\"ramInGB\"") && contains(*summary, L"\"displays\""));
}

TEST_F(HardwareSummary, EndsAtOnceWhenStoppedWhileAProbeIsStuck)
{
    Event stop(Event::Reset::Manual);
    // The starting text tells a fetch that returned nothing from one that never assigned its
    // result.
    std::optional<std::wstring> summary = L"unset";
    Thread fetch;
    test::ObjectMaking making;
    making.holdDiagnostics();
    fetch = startThread([&] { summary = FetchHardwareSummary(&stop); });
    // The stop comes only when the probe has been asked and hangs, so the test does not pass by
    // stopping the summary before that.
    ASSERT_TRUE(making.diagnosticsAsked());

    stop.set();
    ASSERT_TRUE(fetch.waitFor(test::kPatience));
    EXPECT_EQ(summary, std::nullopt);
    EXPECT_TRUE(log.has(L"Stopped before the summary was complete."));
    EXPECT_FALSE(test::exists(copy));
}

// The first use of the display in a process waits for the loader's lock, and libraries that the management service
// loads use the display while they hold it. Had the summary begun that first use while the system probe loaded one,
// each would wait for the other, and no thread of the process could start or end again. This suite has a process of
// its own, in which nothing has used the display before.
TEST(FirstUseOfTheDisplay, NeverWaitsForAProbeThatUsesItUnderTheLoader)
{
    // What the summary does between its probes, once, as the run does before; in a new process it loads libraries.
    ASSERT_TRUE(MemoryUtils::GetFreeSpaceOnHD() && MemoryUtils::GetSystemDrive() && MemoryUtils::GetMachineRAM());
    const test::LogCapture log;
    const test::DisplayLoad loading;
    test::ObjectMaking making;
    making.loadDisplayLibraryForManagement();
    // The thread may be left behind, so it shares ownership of the result and does not refer to a
    // local variable of the test.
    const auto summary = std::make_shared<std::optional<std::wstring>>();
    const UniqueHandle fetch = startAbandonableThread([summary] { *summary = FetchHardwareSummary(); });
    ASSERT_TRUE(loading.hasBegun());

    if (WaitForSingleObject(fetch.get(), toWaitTime(test::kPatience)) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the summary and the probe wait for each other; "
                      << (loading.hasEnded() ? "the probe had its display context"
                                             : "the probe still holds the loader");
        // The log is printed here because the process is about to end without running any
        // destructors; for the same reason the output is flushed by hand.
        for (const test::LogLine& line : log.lines())
            std::printf("%ls\n", line.text.c_str());
        // Even the end of the process would wait for the loader.
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 1);
    }
    EXPECT_TRUE(loading.hasEnded());
    EXPECT_TRUE(log.has(L"In HardwareUtils::GetSystemInfo. Timed out!!! "));
    EXPECT_TRUE(contains(summary->value(), L"\"dpiRatio\":\"1\""));
    // A thread needs the loader's lock to start and to end, so one that ends in time shows that
    // the lock is free.
    const Thread another = startThread([] {});
    EXPECT_TRUE(another.waitFor(test::kPatience));
}

TEST_F(HardwareSummary, WritesNoCopyThroughAnotherNameOfTheFile)
{
    const test::TempFolder elsewhere;
    const std::wstring outside = elsewhere.path() + L"\\theirs.txt";
    test::writeFile(outside, "theirs");
    test::makeFolder(folder);
    // Both names now stand for the same file, so writing the copy in place would change
    // theirs.txt. Hard links work only within one volume, hence the assertion.
    ASSERT_TRUE(CreateHardLinkW(copy.c_str(), outside.c_str(), nullptr));

    EXPECT_TRUE(contains(FetchHardwareSummary().value(), L"\"processor\":{"));
    EXPECT_EQ(test::readFile(outside), "theirs");
    EXPECT_TRUE(log.has(L"No copy is left, since " + copy + L" is a link"));
}

TEST(HardwareProbes, ListTheFeaturesOfTheLeavesThatTheProcessorHas)
{
    // Each entry maps leaf and sub-leaf to EAX, EBX, ECX and EDX. Leaf 0 gives the highest leaf,
    // 7, and the vendor in the order EBX, EDX, ECX with the lowest byte first: 0x64636261 is abcd,
    // 0x68676665 efgh, 0x6C6B6A69 ijkl. Every other set bit stands for one expected feature, such
    // as bit 28 of ECX in leaf 1 for AVX.
    CpuidLeaves leaves = {
        {{0, 0}, {7, 0x64636261, 0x6C6B6A69, 0x68676665}},
        {{1, 0}, {0, 0, 1U << 28 | 1U << 12, 1U << 23}},
        {{7, 0}, {0, 1U << 31, 0, 1U << 2}},
        {{7, 1}, {1U << 5, 0, 0, 0}},
        {{0x80000000, 0}, {0x80000001, 0, 0, 0}},
        {{0x80000001, 0}, {0, 0, 0, 1U << 29}},
    };
    EXPECT_EQ(instructionsOf(leaves)->vendor, L"abcdefghijkl");
    EXPECT_THAT(instructionsOf(leaves)->features, ElementsAre(L"HW_MMX", L"HW_AVX", L"HW_FMA3", L"HW_AVX512_VL",
                                                              L"HW_AVX512_4VNNIW", L"HW_AVX512_BF16", L"HW_x64"));
    // The highest leaves are now 6 and 0x80000000. The table still holds leaf 7 and 0x80000001,
    // but they must not be used, so the four features they gave disappear.
    leaves[{0, 0}][0] = 6;
    leaves[{0x80000000, 0}][0] = 0x80000000;
    EXPECT_THAT(instructionsOf(leaves)->features, ElementsAre(L"HW_MMX", L"HW_AVX", L"HW_FMA3"));
    // Without leaf 1 there is nothing to describe, so the result is missing altogether. On Arm64,
    // below, there is a result with an empty vendor and no features.
    leaves[{0, 0}][0] = 0;
    EXPECT_FALSE(instructionsOf(leaves));

    EXPECT_THAT(GetSIMDInstructionSet(OSArchitecture::Arm64).value(), testing::FieldsAre(IsEmpty(), IsEmpty()));
}

TEST(HardwareProbes, CannotDescribeTheDisplaysInTheMultithreadedApartment)
{
    const ComApartment multithreaded(COINIT_MULTITHREADED);
    EXPECT_FALSE(GetGPUDetails());
}

TEST(HardwareProbes, WriteDatesAndNumbers)
{
    const auto convert = [](const wchar_t* date) {
        return GetDateInRequiredFormat(date, L"%m/%d/%Y %H:%M:%S", L"%Y/%m/%d");
    };
    // The month comes first: 08/03 is the third of August. A missing time does no harm, single
    // digits are padded, and a text that does not fit the pattern comes back unchanged.
    EXPECT_EQ(convert(L"08/03/2021 17:00:00"), L"2021/08/03");
    EXPECT_EQ(convert(L"3/8/2021"), L"2021/03/08");
    EXPECT_EQ(convert(L"03.08.2021 17:00:00"), L"03.08.2021");

    EXPECT_EQ(FormatDecimal(1), L"1");
    EXPECT_EQ(FormatDecimal(2.904), L"2.904");
    // Six significant digits are kept: 100 / 96 is 1.041666..., written as 1.04167. Whole numbers
    // get no decimal point.
    EXPECT_EQ(FormatDecimal(100.0F / 96), L"1.04167");
}
