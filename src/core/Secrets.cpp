#include "core/Secrets.h"

#include "core/text/Strings.h"

#include <algorithm>

bool isSecretSetting(std::wstring_view name)
{
    constexpr std::wstring_view kSecrets[] = {
        L"ProxyUserName", L"ProxyPassword", L"FeaturesData", L"userAuthenticationToken", L"x-api-key",
    };
    return std::ranges::any_of(kSecrets, [name](std::wstring_view secret) { return equalsNoCase(name, secret); });
}
