#pragma once

#include "commands/AssetEntry.h"
#include "core/xml/XMLNode.h"

/// Reads an Asset, a BlindCopy, a DeleteFile or a DeleteDirectory element. Its tokens stay as they are.
AssetEntry readAssetEntry(const XMLNode& element);
