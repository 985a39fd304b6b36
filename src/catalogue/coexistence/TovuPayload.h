#pragma once

#include <string>

namespace FelkoHelperUtils {

/// Has the older installer's setup program remove the payload, and waits for it. True only when that succeeded.
bool uninstallTovuPayload(const std::wstring& payloadCode);

} // namespace FelkoHelperUtils
