#include "platform/crypto/Authenticode.h"

#include "core/ScopeExit.h"
#include "core/Settings.h"
#include "core/text/Strings.h"

#include <wincrypt.h>

#include <softpub.h>
#include <wintrust.h>

#include <algorithm>
#include <span>

namespace {

constexpr std::wstring_view kNameSeparator = L"{|}";

std::wstring displayNameOf(const CERT_CONTEXT* certificate)
{
    const auto read = [&](wchar_t* buffer, DWORD size) {
        return CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, buffer, size);
    };
    std::wstring name(read(nullptr, 0), L'\0');
    read(name.data(), static_cast<DWORD>(name.size()));
    return name.substr(0, name.find(L'\0'));
}

/// Not every trust provider fails a signature for its root.
bool leadsToTrustedRoot(const CRYPT_PROVIDER_SGNR& signer)
{
    constexpr DWORD kDistrust = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN;
    return signer.pChainContext && !(signer.pChainContext->TrustStatus.dwErrorStatus & kDistrust);
}

std::wstring chainNames(HANDLE state)
{
    CRYPT_PROVIDER_DATA* const provider = WTHelperProvDataFromStateData(state);
    const CRYPT_PROVIDER_SGNR* const signer =
        provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    if (!signer || !leadsToTrustedRoot(*signer))
        return {};

    std::vector<std::wstring> names;
    for (const CRYPT_PROVIDER_CERT& link : std::span(signer->pasCertChain, signer->csCertChain)) {
        if (std::wstring name = displayNameOf(link.pCert); !name.empty())
            names.push_back(std::move(name));
    }
    return joinStrings(names, kNameSeparator);
}

std::wstring withoutPunctuation(std::wstring_view name)
{
    return replaceAll(replaceAll(name, L",", L""), L".", L"");
}

} // namespace

std::wstring GetSignerNames(const std::wstring& file)
{
    WINTRUST_FILE_INFO subject{.cbStruct = sizeof subject, .pcwszFilePath = file.c_str()};
    WINTRUST_DATA request{.cbStruct = sizeof request,
                          .dwUIChoice = WTD_UI_NONE,
                          .fdwRevocationChecks = WTD_REVOKE_NONE,
                          .dwUnionChoice = WTD_CHOICE_FILE,
                          .pFile = &subject,
                          .dwProvFlags = WTD_REVOCATION_CHECK_NONE};
    const auto verify = [&](DWORD stateAction) {
        GUID policy = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        request.dwStateAction = stateAction;
        return WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &request) == ERROR_SUCCESS;
    };

    const ScopeExit releaseState([&] { verify(WTD_STATEACTION_CLOSE); });
    return verify(WTD_STATEACTION_VERIFY) ? chainNames(request.hWVTStateData) : std::wstring();
}

bool isExpectedPublisher(std::wstring_view signerNames)
{
    const std::wstring signer = withoutPunctuation(signerNames.substr(0, signerNames.find(kNameSeparator)));
    return !signer.empty() &&
           std::ranges::any_of(splitString(Settings::kPublisherNames, L";"),
                               [&](const std::wstring& expected) { return equalsNoCase(signer, expected); });
}
