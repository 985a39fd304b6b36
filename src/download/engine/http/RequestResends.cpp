#include "download/engine/http/RequestResends.h"

#include "download/engine/EngineLog.h"

DWORD sendAndReceiveAsAsked(const std::function<DWORD()>& send, const std::function<DWORD()>& receive,
                            const Event& cancel)
{
    for (int resends = 0;; ++resends) {
        DWORD error = send();
        const bool sent = error == ERROR_SUCCESS;
        if (sent)
            error = receive();
        if (error != ERROR_WINHTTP_RESEND_REQUEST || resends == kMostResends || cancel.isSet()) {
            if (sent && error != ERROR_SUCCESS)
                engineLog().trace(L"initHttpDownload: failed to receive the response from server");
            return error;
        }
        engineLog().trace(L"redirection detected. Sending the request again");
    }
}
