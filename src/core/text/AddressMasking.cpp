#include "core/text/AddressMasking.h"

#include <algorithm>

namespace {

constexpr std::wstring_view kSchemeEnd = L"://";
constexpr std::wstring_view kMask = L"****";

/// Where the host part of an address ends.
constexpr std::wstring_view kAuthorityEnd = L"/?#\\ \t\r\n\"'<>";

} // namespace

std::optional<std::wstring> maskAddressUsers(std::wstring_view text)
{
    std::optional<std::wstring> masked;
    std::size_t copied = 0;
    for (std::size_t scheme = text.find(kSchemeEnd); scheme != text.npos; scheme = text.find(kSchemeEnd, scheme)) {
        const std::size_t user = scheme + kSchemeEnd.size();
        const std::size_t end = std::min(text.find_first_of(kAuthorityEnd, user), text.size());
        const std::size_t at = text.substr(user, end - user).rfind(L'@');
        scheme = end;
        if (at == text.npos)
            continue;
        if (!masked)
            masked.emplace();
        masked->append(text.substr(copied, user - copied)).append(kMask);
        copied = user + at;
    }
    if (masked)
        masked->append(text.substr(copied));
    return masked;
}

std::wstring withAddressUsersMasked(std::wstring_view text)
{
    std::optional<std::wstring> masked = maskAddressUsers(text);
    return masked ? std::move(*masked) : std::wstring(text);
}
