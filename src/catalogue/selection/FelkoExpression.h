#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct ConditionVariable {
    enum class Type : std::uint32_t {
        String = 1,
        Version = 2, ///< Up to four numbers, separated by points.
        List = 3,    ///< Equals every text that it contains.
    };

    Type type;
    std::string value; ///< A string or a list that is "*" equals everything.
};

using ConditionVariables = std::map<std::string, ConditionVariable, std::less<>>;

/// The conditions of packages, such as "[OSArchitecture]==x64&&[OSVersion]>=10.0" (docs/application-json.md).
/// All texts are UTF-8. Stateless: any thread may call.
namespace FelkoExpression {

/// Throws Status::BadMetadata for an error in the part of the text that decides the result.
bool evaluateCondition(const ConditionVariables& variables, std::string_view condition);

} // namespace FelkoExpression
