#pragma once

#include "core/JVProperty.h"
#include "core/xml/XMLNode.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// A program that a manifest names, with its tokens expanded.
struct ProgramEntry {
    std::wstring path; ///< Empty when there is nothing to run.
    std::vector<std::wstring> arguments;
    std::set<std::int32_t> successExitCodes; ///< With none, every exit code is a success.
    bool runInUserMode = false;
    bool isThirdParty = false;
};

/// Empty when the element has no Path. An UninstallCommand reads as an entry without a program, unless the properties
/// are those of an uninstall.
std::optional<ProgramEntry> readRunProgramElement(const XMLNode& element, const JVProperty& properties);
std::optional<ProgramEntry> readRunProgramElement(std::wstring_view xml, const JVProperty& properties);
