#pragma once

#include "core/Handles.h"

#include <string>

// The library runs elevated, and writes where the user, or any user, may leave links and second names of their own
// files. A file opened here is opened itself, never what a link at its name leads to, and is written through only
// when its handle shows that it is nobody else's file under another name.

/// No folder, no reparse point, and one name.
bool isPlainFileOfOneName(HANDLE file);

/// Opens the file itself, and answers it only when it is a plain file of one name; otherwise ERROR_ACCESS_DENIED. No
/// disposition that empties a file may be given: a file is checked before anything is written through it. On success
/// the open's own last error is kept, which tells whether OPEN_ALWAYS found the file.
UniqueFile openPlainFile(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition);
