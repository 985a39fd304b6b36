#include "catalogue/selection/FelkoExpression.h"

#include "support/Failures.h"

#include <gtest/gtest.h>

namespace {

bool holds(std::string_view condition)
{
    using enum ConditionVariable::Type;
    return FelkoExpression::evaluateCondition({{"Arch", {String, "x64"}},
                                               {"OS", {Version, "10.0.19045"}},
                                               {"Lang", {List, "en_US,fr_FR"}},
                                               {"Any", {String, "*"}}},
                                              condition);
}

} // namespace

TEST(Condition, ComparesByTheVariablesTypeAndGroupsToTheRight)
{
    const std::pair<const char*, bool> cases[] = {
        {"[Arch] == x64", true},
        {"[Arch]!=x64", false},
        {"[Arch]==", false},
        {"[Arch]>x6", true},
        {"[Any]==arm64", true},
        {"[Any]!=arm64", false},
        {"[OS]==10.0.19045.0", true},
        {"[OS]<10.0.19045.1", true},
        {"[OS]>9.9", true},
        {"[OS]<=10.0x.99999", false},
        {"[OS]<4294967297", true},
        {"[OS]&gt;=6.1&amp;&amp;[OS]&lt;11", true},
        {"[Lang]==fr_FR", true},
        {"[Lang]==en", true},
        {"[Lang]!=de_DE", true},
        {"[Lang]<de_DE", false},
        {"[Arch]==arm64||[Arch]==x64", true},
        {"[Arch]==arm64&&[OS]>1||[OS]>1", false},
        {"([Arch]==arm64&&[OS]>1)||[OS]>1", true},
        {"([Arch]==x86||[Arch]==x64)&&([OS]>11)", false},
        {"![Arch]==x64&&[OS]<6.0", true},
        {"(![Arch]==x64)&&[OS]<6.0", false},
        {"[OS]>1&&![Arch]==x86||![OS]>1", true},
        {"[Arch]==arm64&&anything", false},
    };
    for (const auto& [condition, expected] : cases)
        EXPECT_EQ(holds(condition), expected) << condition;
}

TEST(Condition, SaysWhereItIsMalformed)
{
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"", L"Invalid string, Characters in string  at index 0"},
        {"[OS] > 1 && x", L"Invalid string, Characters in string [OS]>1&&x at index 8"},
        {"[OS]>1&&", L"Invalid string, Characters in string [OS]>1&& at index 8"},
        {"()", L"Invalid string, Characters in string () at index 1"},
        {"[arch]==x64", L"Invalid condition string specified, Missing variable: arch identified"},
        {"[OS]=1", L"Invalid string, Unhandelled logical operator: [OS]=1 at position: 4"},
        {"[OS]", L"Invalid string, Unhandelled logical operator: [OS] at position: 4"},
        {"![OS", L"Invalid string, Unhandelled logical operator: ![OS at position: 0"},
        {"([OS]>1)&", L"Invalid string, Unhandelled logical operator: ([OS]>1)& at position: 8"},
        {"(([OS]>1))", L"Invalid string, Unhandelled logical operator: (([OS]>1)) at position: 9"},
        {"([OS]>1", L"Invalid condition string specified, missing bracket identified([OS]>1"},
        {"(([OS]>1)&&x)", L"Invalid condition string specified, missing bracket identified(([OS]>1)&&x)"},
    };
    for (const auto& row : cases) {
        const JV::CException failure = test::failureOf([&] { holds(row.first); });
        EXPECT_EQ(failure.code(), Status::BadMetadata) << row.first;
        EXPECT_EQ(failure.message(), row.second);
    }
}

TEST(Condition, NeedsNoStackForItsLength)
{
    std::string condition(100'000, '!');
    for (int i = 0; i < 100'000; ++i)
        condition += "[OS]>1&&";
    EXPECT_TRUE(holds(condition + "[Arch]==x64"));
}
