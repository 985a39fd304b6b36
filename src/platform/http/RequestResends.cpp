#include "platform/http/RequestResends.h"

DWORD sendAndReceiveAsAsked(const std::function<DWORD()>& send, const std::function<DWORD()>& receive, HANDLE cancel,
                            const LogChannel& log)
{
    for (int resends = 0;; ++resends) {
        DWORD error = send();
        if (error == ERROR_SUCCESS)
            error = receive();
        if (error != ERROR_WINHTTP_RESEND_REQUEST || resends == kMostResends ||
            WaitForSingleObject(cancel, 0) == WAIT_OBJECT_0)
            return error;
        log.trace(L"redirection detected. Sending the request again");
    }
}
