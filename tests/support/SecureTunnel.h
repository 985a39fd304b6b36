#pragma once

#include "support/InternetSettings.h"
#include "support/TestFiles.h"

#include <cstdint>
#include <optional>

namespace test {

/// HTTPS without port 443, of which the machine has only one. It is the user's proxy, answers every tunnel itself, and
/// hands the requests on to a plain server on the loopback address.
///
/// Its certificate is for "*.zerva.example", from the authority "Felko Test Root", which the prefix then trusts. Only
/// "stranger.zerva.example" shows one from an authority that nobody knows.
class SecureTunnel {
public:
    explicit SecureTunnel(std::uint16_t serverPort);
    ~SecureTunnel();

private:
    TempFolder folder_;
    std::optional<InternetSettings> settings_;
};

} // namespace test
