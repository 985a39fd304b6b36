#pragma once

#include <cstdint>

/// The kind of client that opened a session. Any number is accepted; one without a name gets no special treatment.
enum class ClientMode : std::uint32_t {
    Deployment = 0,       ///< Installs from a media folder on an administrator's behalf.
    Standalone = 1,       ///< Installs from a media folder for the person at the machine.
    Desktop = 2,          ///< Installs online, and has checked the system requirements itself.
    RemoteDeployment = 3, ///< Installs online on an administrator's behalf.
    Bootstrapper = 4,     ///< Installs online, and leaves the system requirements to the library.
};

/// In these modes every product of an install or update must name its media folder.
constexpr bool needsMediaFolder(ClientMode mode) noexcept
{
    return mode == ClientMode::Deployment || mode == ClientMode::Standalone;
}
