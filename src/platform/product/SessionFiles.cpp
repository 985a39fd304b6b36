#include "platform/product/SessionFiles.h"

#include "core/Settings.h"
#include "core/text/Strings.h"
#include "platform/crypto/Digests.h"
#include "platform/fs/FileUtils.h"

SessionFilePaths::SessionFilePaths(const std::wstring& folder)
    : dataPath(folder), metadataPath(folder), cookiePath(folder)
{
    FileUtils::AppendPath(dataPath, L"_data");
    FileUtils::AppendPath(metadataPath, L"_metadata");
    FileUtils::AppendPath(cookiePath, L"_cookie");
}

std::wstring computeSessionChecksum(const SessionFilePaths& files, std::wstring_view data)
{
    return sha1Hex(concat(Settings::kChecksumLeadingWord, data, files.cookie, Settings::kChecksumTrailingWord));
}
