#pragma once

#include "core/Win32.h"

#include <optional>
#include <string>

/// Calls one of the many system functions that fill a buffer and answer the text's length, the size that they need
/// when the buffer is too small, or 0 on failure. `query` takes the buffer and its size in characters.
template <typename Query>
std::optional<std::wstring> queryText(Query query)
{
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = query(text.data(), static_cast<DWORD>(text.size()));
        if (length == 0)
            return std::nullopt;
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        // Some answer the buffer's own size when they had to cut the text.
        text.resize(length > text.size() ? length + 1 : 2 * text.size());
    }
}
