#include "core/Status.h"
#include "core/log/LogChannel.h"
#include "core/log/LoggerHolder.h"
#include "core/text/StringUtils.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

namespace {

constexpr LogChannel kLog{L"Felko", L"Tester"};

/// A logger object as a client of another compiler, or in C, would lay it out.
class RawLogger {
public:
    RawLogger()
    {
        slots_[1] = reinterpret_cast<void*>(&plain<1>);
        slots_[3] = reinterpret_cast<void*>(&plain<3>);
        slots_[5] = reinterpret_cast<void*>(&plain<5>);
        slots_[7] = reinterpret_cast<void*>(&withFunction<7>);
        slots_[9] = reinterpret_cast<void*>(&withFunction<9>);
        slots_[13] = reinterpret_cast<void*>(&general);
    }

    yova::AbstractLogger* object() { return reinterpret_cast<yova::AbstractLogger*>(this); }
    const std::vector<std::wstring>& calls() const { return calls_; }

private:
    template <int slot>
    static void plain(RawLogger* self, const wchar_t* format, const wchar_t* text)
    {
        self->calls_.push_back(StringUtils::FormatString(L"%d %s %s", slot, format, text));
    }

    template <int slot>
    static void withFunction(RawLogger* self, const wchar_t* function, const wchar_t* format, const wchar_t* text)
    {
        self->calls_.push_back(StringUtils::FormatString(L"%d %s %s %s", slot, function, format, text));
    }

    static void general(RawLogger* self, int level, const wchar_t* function, const wchar_t* component,
                        const wchar_t* format, const wchar_t* text)
    {
        self->calls_.push_back(
            StringUtils::FormatString(L"13 %d %s %s %s %s", level, function, component, format, text));
    }

    void** table_ = slots_;
    void* slots_[28]{};
    std::vector<std::wstring> calls_;
};

} // namespace

TEST(LogChannel, HandsTheClientTypedValuesAsPrintfArguments)
{
    const test::LogCapture log;
    const wchar_t* const missing = nullptr;
    kLog.in(L"run").warn(L"%s|%s|%d|%llu|%.1f", std::wstring(L"100%s"), missing, Status::DiskFull, 1ull << 40, 0.5);

    const test::LogLine line = log.lines().at(0);
    EXPECT_EQ(line.text, L"100%s||133|1099511627776|0.5");
    EXPECT_EQ(line.level, LogLevel::Warn);
    EXPECT_EQ(line.module + L"/" + line.component + L"/" + line.function, L"Felko/Tester/run");
}

TEST(LogChannel, MasksThePasswordOfAnAddress)
{
    const test::LogCapture log;
    RawLogger raw;
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"http://ann:secret@host/a@b", L"http://****@host/a@b"},
        {L"get https://ann@host:80?x=@ and ftp://b:c@d", L"get https://****@host:80?x=@ and ftp://****@d"},
        {L"https://host/path?mail=ann@example", L"https://host/path?mail=ann@example"},
        {L"ann@example and C:\\a@b", L"ann@example and C:\\a@b"},
    };
    for (const auto& [text, logged] : cases) {
        kLog.info(L"%s", text);
        kLog.info(L"%s", text.c_str());
        kLog.through(raw.object()).info(L"%s", std::wstring_view(text));
        EXPECT_EQ(log.lines().back().text, logged);
        EXPECT_EQ(raw.calls().back(), L"13 30  Tester %s " + logged);
    }
}

TEST(LogChannel, KeepsTheLastErrorWhateverTheClientDoes)
{
    const auto hostile = +[] {
        SetLastError(ERROR_SUCCESS);
        throw std::runtime_error("from the client");
    };
    setLogFunction(reinterpret_cast<LoggerFnPtr>(reinterpret_cast<void*>(hostile)));
    SetLastError(ERROR_DISK_FULL);
    kLog.error(L"line");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    setLogFunction(nullptr);
}

TEST(LogChannel, CallsALoggerObjectBySlotPosition)
{
    const test::LogCapture log;
    RawLogger raw;
    LoggerHolder holder;
    holder.info(L"dropped");
    holder.set(raw.object());

    holder.trace(L"%s", L"a");
    holder.debug(L"%s", L"b");
    holder.info(L"%s", L"c");
    holder.warn(L"run", L"%s", L"d");
    holder.error(L"run", L"%s", L"e");
    kLog.in(L"run").through(raw.object()).fatal(L"%s", L"f");

    EXPECT_THAT(raw.calls(), testing::ElementsAre(L"1 %s a", L"3 %s b", L"5 %s c", L"7 run %s d", L"9 run %s e",
                                                  L"13 60 run Tester %s f"));
    EXPECT_THAT(log.lines(), testing::IsEmpty());
}
