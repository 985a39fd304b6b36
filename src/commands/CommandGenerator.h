#pragma once

#include "commands/AssetEntry.h"
#include "commands/JVCommand.h"
#include "core/JVProperty.h"

#include <string>

/// Appends the commands of a package manifest, or of a stored uninstall or repair manifest (docs/package-manifest.md):
/// first those of its assets, then those of its command elements, then its deletions, deepest first.
///
/// With the property "uninstall" set to "1" the assets are not read and a faulty element is passed over. Otherwise the
/// first failure ends the generation, and what was appended before it stays in the list.
///
/// The commands reflect the machine as it is now, so they should run at once. Generation runs none of them; it throws
/// nothing, and keeps no state between calls.
CommandResult generateCommands(const std::wstring& manifestPath, const JVProperty& properties, CommandList& commands,
                               AssetPathIndex* index = nullptr);
