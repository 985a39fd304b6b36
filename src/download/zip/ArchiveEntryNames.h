#pragma once

#include <map>
#include <string>

/// Every entry of an archive, and whether it is a folder. Names are relative, with backslashes; a folder's ends with
/// one.
using ArchiveEntryNames = std::map<std::wstring, bool>;
