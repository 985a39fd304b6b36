#pragma once

#include <string>

namespace test {

struct ProxyChoice {
    std::wstring proxy;
    std::wstring scriptUrl;
};

/// The user's Internet settings for as long as the object lives. Afterwards, as without an argument, they name no
/// proxy.
class InternetSettings {
public:
    explicit InternetSettings(const ProxyChoice& choice = {});
    InternetSettings(const InternetSettings&) = delete;
    InternetSettings& operator=(const InternetSettings&) = delete;
    ~InternetSettings();
};

} // namespace test
