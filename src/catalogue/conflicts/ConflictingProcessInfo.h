#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Describes programs that must not run while a product changes. A flag is set only when it is exactly "true".
struct ConflictingProcessInfo {
    std::wstring RegularExpression{}; ///< Searched in the name of the program's file, ignoring case.
    std::wstring ProcessDisplayName{};
    std::wstring RelativePath{};            ///< When given, the program's folder must end as this path's does.
    std::wstring ParentRegularExpression{}; ///< Finds the program to name in place of a headless one.
    std::wstring ParentDisplayName{};
    std::wstring headless = L"false";
    std::wstring forceKillAllowed = L"false";
    std::wstring zervaOwned = L"false";

    bool operator==(const ConflictingProcessInfo&) const = default;
};

/// The records of a <ConflictingProcesses> document; nothing for a text that is not XML. What a record leaves out is
/// empty, a flag too.
std::optional<std::vector<ConflictingProcessInfo>> readConflictingProcessXml(std::wstring_view xml);

std::wstring writeConflictingProcessXml(const std::vector<ConflictingProcessInfo>& records);
