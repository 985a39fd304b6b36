#pragma once

#include "core/ClientMode.h"

#include <string>

/// The files that tell other programs on the machine of the open session. A failure here never fails a session.
namespace SessionMarker {

void write(const std::wstring& sessionId, ClientMode clientMode);
void remove() noexcept;

} // namespace SessionMarker
