#pragma once

#include "commands/manifest/ManifestElement.h"
#include "core/JVProperty.h"

// The properties that steer the generation of commands. Each is compared exactly.

/// True for every stored manifest, a repair's too.
inline bool isUninstalling(const JVProperty& properties)
{
    return properties.getProperty(L"uninstall") == L"1";
}

inline bool uses64BitRegistry(const JVProperty& properties)
{
    return properties.getProperty(L"ProcessorFamily") == L"64-bit";
}

inline bool keepsUserPreferences(const JVProperty& properties)
{
    return properties.getProperty(L"DeleteUserPreferences") == L"false";
}

inline bool skipsThirdParty(const JVProperty& properties)
{
    return isTrue(properties.getProperty(L"SkipThirdParty"));
}

/// One property, but assets and command elements each know their own word for "no".
inline bool elementsMayChangePermissions(const JVProperty& properties)
{
    return properties.getProperty(L"SetPermission") != L"0";
}

inline bool assetsMayChangePermissions(const JVProperty& properties)
{
    return properties.getProperty(L"SetPermission") != L"false";
}
