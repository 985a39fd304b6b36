#pragma once

#include "core/log/LogChannel.h"
#include "platform/http/WinHttp.h"

#include <functional>

/// WinHTTP may ask for a request to be sent again (ERROR_WINHTTP_RESEND_REQUEST), from the send or from the wait for
/// its answer. A server that asks for ever is not followed for ever: this many resends in all, from either step.
inline constexpr int kMostResends = 10;

/// Sends and then waits for the answer, and does both again for as long as either step asks for it, up to the limit
/// and never once the event `cancel` is signalled. The error of the last step: ERROR_SUCCESS once an answer has come.
DWORD sendAndReceiveAsAsked(const std::function<DWORD()>& send, const std::function<DWORD()>& receive, HANDLE cancel,
                            const LogChannel& log);
