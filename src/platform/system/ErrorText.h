#pragma once

#include "core/Win32.h"

#include <string>

/// "Error 2 File not found.", with a blank for every "%". The thread's last error stays as it is.
std::wstring win32ErrorText(DWORD code = GetLastError());
