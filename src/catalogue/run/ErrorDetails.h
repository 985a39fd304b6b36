#pragma once

#include "commands/JVCommand.h"
#include "core/text/Strings.h"

#include <string>

namespace FelkoHelperUtils {

/// The form in which a failed task's details reach the client.
inline std::wstring makeCompositeKey(const CommandErrorDetails& details)
{
    return concat(L"{", details.objectPath, L",", details.errorText, L",", details.processInfo, L"}");
}

} // namespace FelkoHelperUtils
