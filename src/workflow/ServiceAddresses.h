#pragma once

#include "core/ClientMode.h"
#include "core/JVProperty.h"

/// The addresses of the services that a session's runs use, by the names of the properties that they become.
///
/// The built-in ones can be replaced, for one run, by the desktop client's signed configuration. Those of an update
/// server come from the updater's override file, and once read they last for the session.
class ServiceAddresses {
public:
    /// Before every run. A file that is missing or cannot be trusted is logged, and changes nothing.
    void readServiceConfig(ClientMode clientMode, const JVProperty& requestSettings);

    PropertyMap forProducts() const;
    PropertyMap forUpdateCheck() const;

private:
    void restoreDefaults();
    void readUpdaterOverrides();
    void readDesktopConfiguration();
    PropertyMap select(std::initializer_list<std::wstring_view> names) const;

    JVProperty addresses_;
};
