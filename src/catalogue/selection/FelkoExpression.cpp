#include "catalogue/selection/FelkoExpression.h"

#include "core/Exceptions.h"
#include "core/log/LogChannel.h"
#include "core/text/Strings.h"

#include <algorithm>
#include <array>
#include <compare>
#include <cstdlib>

namespace {

constexpr LogChannel kLog{L"Felko", L"FelkoExpression"};

constexpr std::size_t kJunctionLength = 2;

struct ConditionOperator {
    std::string_view symbol;
    bool (*holds)(std::partial_ordering);
};

/// Longer symbols come before those that they begin with.
constexpr ConditionOperator kOperators[] = {
    {">=", [](std::partial_ordering order) { return std::is_gteq(order); }},
    {"<=", [](std::partial_ordering order) { return std::is_lteq(order); }},
    {"==", [](std::partial_ordering order) { return std::is_eq(order); }},
    {"!=", [](std::partial_ordering order) { return std::is_neq(order); }},
    {">", [](std::partial_ordering order) { return std::is_gt(order); }},
    {"<", [](std::partial_ordering order) { return std::is_lt(order); }},
};

/// Reading stops at the first character that does not fit, and a number that is too large saturates.
std::array<long, 4> parseVersion(const std::string& text)
{
    std::array<long, 4> fields{};
    const char* next = text.c_str();
    for (long& field : fields) {
        char* end = nullptr;
        field = std::strtol(next, &end, 10);
        if (end == next || *end != '.')
            break;
        next = end + 1;
    }
    return fields;
}

std::strong_ordering compare(const ConditionVariable& variable, const std::string& value)
{
    if (variable.type == ConditionVariable::Type::Version)
        return parseVersion(variable.value) <=> parseVersion(value);
    if (variable.value == "*")
        return std::strong_ordering::equal;
    if (variable.type == ConditionVariable::Type::List)
        return variable.value.find(value) != std::string::npos ? std::strong_ordering::equal
                                                               : std::strong_ordering::greater;
    return variable.value <=> value;
}

/// Conditions come out of XML tools too, which leave their escapes in.
std::string normalize(std::string_view condition)
{
    std::wstring text = replaceAll(fromUTF8String(condition), L" ", L"");
    text = replaceAll(text, L"&amp;&amp;", L"&&");
    text = replaceAll(text, L"&gt;", L">");
    return toUTF8String(replaceAll(text, L"&lt;", L"<"));
}

bool startsWithJunction(std::string_view text)
{
    return text.starts_with("&&") || text.starts_with("||");
}

/// Evaluates straight from the text. Every view that it handles lies within that text, which gives errors a position.
class Evaluator {
public:
    Evaluator(const ConditionVariables& variables, std::string_view text) : variables_(variables), text_(text) {}

    /// "&&" and "||" group to the right and "!" covers all that follows, so the first operand that decides its
    /// junction decides the range. Brackets do not nest, which bounds the recursion.
    bool parseConditionRange(std::string_view range) const
    {
        for (bool negated = false;; range.remove_prefix(kJunctionLength)) {
            for (; range.starts_with('!'); range.remove_prefix(1))
                negated = !negated;

            const bool value = takeOperand(range);
            if (range.empty() || value == range.starts_with("||"))
                return value != negated;
        }
    }

private:
    /// Leaves the range empty, or at a junction.
    bool takeOperand(std::string_view& range) const
    {
        if (range.starts_with('('))
            return takeGroup(range);
        if (range.starts_with('['))
            return takeComparison(range);
        failOnCharacters(positionOf(range));
    }

    bool takeGroup(std::string_view& range) const
    {
        const std::size_t close = range.find(')');
        if (close == range.npos)
            failOnBracket();

        const std::string_view inside = range.substr(1, close - 1);
        range.remove_prefix(close + 1);
        if (!range.empty() && !startsWithJunction(range))
            failOnOperator(positionOf(range));
        return parseConditionRange(inside);
    }

    bool takeComparison(std::string_view& range) const
    {
        const std::size_t close = range.find(']');
        if (close == range.npos)
            failOnOperator(0);
        const std::string_view name = range.substr(1, close - 1);
        range.remove_prefix(close + 1);

        const auto comparison = std::ranges::find_if(
            kOperators, [&](const ConditionOperator& candidate) { return range.starts_with(candidate.symbol); });
        if (comparison == std::end(kOperators))
            failOnOperator(positionOf(range));
        range.remove_prefix(comparison->symbol.size());

        std::string value;
        for (; !range.empty() && !startsWithJunction(range); range.remove_prefix(1))
            value += range.front();
        return evaluateConditionAtom(name, *comparison, value);
    }

    bool evaluateConditionAtom(std::string_view name, const ConditionOperator& comparison,
                               const std::string& value) const
    {
        const auto variable = variables_.find(name);
        if (variable == variables_.end())
            failOnVariable(fromUTF8String(name));
        return comparison.holds(compare(variable->second, value));
    }

    std::size_t positionOf(std::string_view rest) const { return rest.data() - text_.data(); }

    [[noreturn]] void failOnBracket() const
    {
        const std::wstring condition = fromUTF8String(text_);
        kLog.error(L"Invalid condition string specified, missing bracket identified '%s'", condition);
        fail(L"Invalid condition string specified, missing bracket identified", condition);
    }

    [[noreturn]] void failOnOperator(std::size_t position) const
    {
        const std::wstring condition = fromUTF8String(text_);
        kLog.error(L"Invalid string, Unhandelled logical operator '%s' at index '%d'", condition, position);
        fail(L"Invalid string, Unhandelled logical operator: ", condition, L" at position: ",
             std::to_wstring(position));
    }

    [[noreturn]] void failOnCharacters(std::size_t position) const
    {
        const std::wstring condition = fromUTF8String(text_);
        kLog.error(L"Invalid string, Characters in string '%s' at index '%d'", condition, position);
        fail(L"Invalid string, Characters in string ", condition, L" at index ", std::to_wstring(position));
    }

    [[noreturn]] static void failOnVariable(const std::wstring& name)
    {
        kLog.error(L"Invalid condition string specified, Missing variable '%s' identified", name);
        fail(L"Invalid condition string specified, Missing variable: ", name, L" identified");
    }

    template <typename... Texts>
    [[noreturn]] static void fail(const Texts&... message)
    {
        throw JV::CException(concat(message...), Status::BadMetadata);
    }

    const ConditionVariables& variables_;
    std::string_view text_;
};

} // namespace

bool FelkoExpression::evaluateCondition(const ConditionVariables& variables, std::string_view condition)
{
    const std::string text = normalize(condition);
    return Evaluator(variables, text).parseConditionRange(text);
}
