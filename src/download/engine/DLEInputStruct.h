#pragma once

#include "download/engine/DLEPreferences.h"

#include <cstdint>
#include <string>
#include <string_view>

/// Follows the name of a file for as long as it is being downloaded.
constexpr std::wstring_view kPartialFileSuffix = L".kivdownload";

/// One file to download.
struct DLEInputStruct {
    std::wstring serverfullpath;

    /// When set, HEAD requests use its path. They still go to the host of `serverfullpath`.
    std::wstring serverfullpathForHeadCall;

    std::wstring targetFolder;

    /// Empty for the last component of the URL.
    std::wstring targetFileName;

    /// Empty for the engine's own.
    std::wstring userAgent;
    std::wstring referer;

    bool bypassAutoProxy = false;
    DLEPreferences preferences;

    /// The size that the file is known to have, or 0. A single stream that inflates to more is damaged.
    std::uint64_t declaredSize = 0;

    /// The number of active threads follows the throughput.
    bool adaptiveThreadControl = true;

    /// Progress is recorded beside the partial file, so that a later download can go on from there.
    bool writeResumeData = true;
};
