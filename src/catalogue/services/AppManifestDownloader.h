#pragma once

#include "catalogue/run/ProgressMessage.h"
#include "catalogue/run/RunState.h"
#include "core/JVProperty.h"
#include "platform/http/HttpRequest.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

struct DownloadedManifest {
    std::wstring url{};
    std::wstring sizeText{}; ///< In bytes.
};

enum class CatalogueMethod { Post, Get };

/// The client of the catalogue service. `settings` supply the addresses, the API key and the credentials.
///
/// A download runs while its caller waits, and reports to the run. After an error that the user can mend it waits for
/// a resume of the run; a cancel ends it with JV::EException, and any other failure with JV::CException.
class AppManifestDownloader {
public:
    /// `currentSettings` is asked after a resume, which may have brought the proxy login that was missing.
    AppManifestDownloader(ProgressSink& progress, RunState& state,
                          std::function<JVProperty()> currentSettings = {}) noexcept
        : progress_(progress), state_(state), currentSettings_(std::move(currentSettings))
    {
    }

    /// The catalogue of the channels, or nothing when the request fails. An empty URL means the built-in one.
    static std::optional<std::wstring> fetchCatalogue(const std::wstring& url, const std::set<std::wstring>& channels,
                                                      const JVProperty& settings, CatalogueMethod method);

    /// Leaves "Application.json" in the folder.
    DownloadedManifest downloadApplicationJson(const std::wstring& sapCode, const std::wstring& version,
                                               const std::wstring& folder, const JVProperty& settings);

    /// Any other single file. Its first error is final: it neither retries nor waits for the user.
    void downloadManifestFile(const std::wstring& url, const std::wstring& folder, const std::wstring& fileName,
                              const JVProperty& settings);

private:
    enum class Retries { None, Allowed };
    class Watch;

    struct Document {
        const std::wstring& url;
        const std::wstring& folder;
        const std::wstring& fileName;
        Retries retries;
        Status unsound; ///< When the server sends more than such a document may hold.
    };

    static std::optional<std::wstring> postCatalogueRequest(const std::wstring& url, const JVProperty& settings,
                                                            CatalogueMethod method);

    void download(const Document& document, const JVProperty& settings, HttpHeaders headers);

    ProgressSink& progress_;
    RunState& state_;
    std::function<JVProperty()> currentSettings_;
};

/// Percent-encodes only what would change the meaning of a URL, so that an ordinary value stays as it is.
std::wstring encodeUrlValue(std::wstring_view value);
