#pragma once

// The Windows headers that nearly every file needs, in the order that they need.

#include <winsock2.h>

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

// The shell's macro would rename StringUtils::StrCpy.
#undef StrCpy
