#pragma once

#include "catalogue/request/FelkoProductRequest.h"
#include "catalogue/services/AppManifestDownloader.h"
#include "core/JVProperty.h"
#include "core/sync/NamedLock.h"
#include "core/xml/XMLParser.h"
#include "db/LumRecords.h"

#include <string>
#include <vector>

/// One check for updates, and its result. Any thread may call; the calls run one at a time.
class UpdateManager {
public:
    /// `settings`, with case-sensitive keys: "dqxProductURL", "volqaDqxProductURL" if there is one,
    /// "UpdateDescriptionServiceUrl", and the settings of the request.
    UpdateManager(JVProperty settings, ProgressSink& progress, RunState& state);

    /// Throws Status::DownloadFailed when the catalogue does not come, and Status::Unexpected when it is not XML.
    void fetchCatalogue();

    /// Has the update library compare the catalogue with what is installed. Throws Status::Unexpected.
    void getLatestUpdates();

    /// A driver XML that installs the update of the request's product, or an empty text when there is none.
    std::wstring getAvailableUpdates(const FelkoProductRequest& request);

private:
    XMLNode describeUpdate(XMLParser& document, const XMLNode& parent, const wchar_t* name, const XMLNode& update,
                           const std::wstring& language);

    /// Empty after any failure.
    std::wstring getUpdateDescription(const ProductId& product, const std::wstring& language);

    NamedLock lock_{L"UpdateManager"};
    const JVProperty settings_;
    AppManifestDownloader downloader_;
    std::vector<std::wstring> catalogues_;
    std::wstring latestUpdatesXml_;
};
