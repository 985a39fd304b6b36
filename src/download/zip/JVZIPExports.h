#pragma once

#include "core/log/LogChannel.h"
#include "download/zip/ExtractProgressEvent.h"

#include <cstdint>

// The interface of JVZIP.dll. Every function answers 0 for success.

/// What jvzipDecompressFile answers when the file system refused, for good, a path that the archive names. Earlier
/// builds of the library answer 1, as for every failure.
inline constexpr std::uint32_t kJvzipPathRefused = 2;

extern "C" {

/// `typeFlag` is 1 for an archive of LZMA2 entries. The callback may be null; it runs on the caller's thread.
std::uint32_t jvzipDecompressFile(const wchar_t* archive, const wchar_t* destination, std::uint32_t typeFlag,
                                  ExtractProgressCallback callback, void* context);

std::uint32_t jvzipSetLogger(LoggerFnPtr function, std::uint32_t reserved);

/// Always fails: packages are not built on the machines that install them.
std::uint32_t jvzipCompressFolder();
}
