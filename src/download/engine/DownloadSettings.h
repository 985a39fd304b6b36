#pragma once

#include "download/engine/DLEInputStruct.h"

#include <cstdint>
#include <string>

constexpr std::uint32_t kDefaultThreadCount = 12;
constexpr std::uint32_t kMaxThreadCount = 50;

/// The working settings of one download: its input, checked and taken apart. They change only while no job runs.
struct DownloadSettings {
    /// False when the input names no server or no file, or its preferences are refused.
    bool setInput(const DLEInputStruct& input);

    /// False, with nothing changed, when a header holds a line break.
    bool applyPreferences(const DLEPreferences& wanted);

    std::wstring finalPath() const { return folderPrefix + fileName; }
    std::wstring partialPath() const { return finalPath().append(kPartialFileSuffix); }
    std::wstring resumeStatePath() const { return partialPath() + L".kivd"; }

    /// The extra headers of every request.
    std::wstring headerBlock() const;

    DLEPreferences preferences{.threadCount = kDefaultThreadCount};

    std::wstring folderPrefix;
    std::wstring fileName;

    std::wstring serverFullPath;
    std::wstring host;
    std::uint16_t port = 0;
    bool secure = false;

    /// Without the leading slash.
    std::wstring objectPath;
    std::wstring headObjectPath;

    std::wstring userAgent;
    std::wstring referer;

    bool writeResumeData = true;
    bool adaptiveThreadControl = true;
    bool bypassAutoProxy = false;
    std::uint64_t declaredSize = 0;

    // These take effect when the file is prepared, so the size query knows nothing of them.
    bool isSingleStreamFileDownload = false;
    bool acceptGzip = false;
    bool noRetryOnSpecificHttpErrors = false;
    std::uint32_t maxRetryAfterSeconds = kDefaultMaxRetryAfterSeconds;

private:
    bool parseServerPath(const std::wstring& url);
    void parseHeadCallPath(const std::wstring& url);
};
