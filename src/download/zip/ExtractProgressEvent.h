#pragma once

#include <cstddef>
#include <cstdint>

enum class ExtractEventType : std::uint32_t {
    EntryStarted = 1, ///< Files only.
    BytesWritten = 2,
    EntryFinished = 3, ///< Also after a file whose data turned out to be damaged.
};

/// Crosses the boundary of JVZIP.dll, so its layout is fixed. The texts are valid only during the call.
struct ExtractProgressEvent {
    ExtractEventType type = ExtractEventType::EntryStarted;
    std::uint32_t byteCount = 0; ///< Written since the previous event.
    void* context = nullptr;
    const wchar_t* name = nullptr; ///< Relative, with backslashes; a folder's name ends with one.
    const wchar_t* path = nullptr;
    bool isFolder = false;
};

static_assert(offsetof(ExtractProgressEvent, context) == 8 && offsetof(ExtractProgressEvent, isFolder) == 32);

enum class ExtractReply : std::int32_t {
    Continue = 0,
    Stop = 1,
    Skip = 2, ///< Leaves out the entry that is about to start. Later in an entry it stops the extraction.
};

using ExtractProgressCallback = ExtractReply (*)(const ExtractProgressEvent* event);
