#pragma once

#include "core/JVProperty.h"

#include <string>

// A 32-bit process cannot ask the shell for the 64-bit folders, so it has a 64-bit program do so.

/// Runs the program to its end, and reads from its output the folder of each token. Empty after any failure.
PropertyMap runTokenResolver(const std::wstring& program);

/// The resolver's answer, which is kept once there is one. Always empty in a process that needs no resolver.
PropertyMap ensureTokenCache();
