// Publishes a package of 100 KB, and times its download and unpacking. bench/package-speed runs it.
//
// Usage: PackageSpeed SITE-FOLDER SITE-URL
// Prints the median milliseconds with overlapped extraction, and with JVZIP.dll after the download.

#include "core/text/Strings.h"
#include "download/package/PDMInstance.h"
#include "download/zip/JVZIPHelper.h"
#include "support/TestFiles.h"
#include "support/product/Archive.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

using namespace std::chrono_literals;
using namespace zerva::PackageDownloadManager;

namespace {

constexpr int kRuns = 21;
constexpr unsigned kFiles = 10;
constexpr std::uint64_t kFileSize = 10'000;

void require(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

std::vector<test::ArchiveEntry> packageEntries()
{
    std::vector<test::ArchiveEntry> entries;
    for (unsigned number = 0; number < kFiles; ++number)
        entries.push_back({L"data/" + std::to_wstring(number), test::Content::generated(kFileSize, number)});
    return entries;
}

/// Answers the download manifest.
std::wstring publish(const std::wstring& site, const std::wstring& url)
{
    const auto archive = test::Content::ofFile(test::writeArchive(site + L"\\package.zip", packageEntries()));
    test::writeFile(site + L"\\package.xml", test::validationDataOf(archive));
    return concat(L"<manifest><version>1.0</version><asset_list><asset><asset_type>ZIP</asset_type>",
                  L"<sequence_no>1</sequence_no><asset_size>", std::to_wstring(archive.size()), L"</asset_size>",
                  L"<validation_data>", url, L"/package.xml</validation_data><asset_path>", url,
                  L"/package.zip</asset_path></asset></asset_list></manifest>");
}

void fetchAndUnpack(const std::wstring& manifest, const test::TempFolder& folder, bool overlapped)
{
    const auto download = create();
    download->init({.workflowType = overlapped ? PDMWorkflowType::OverlappedPackage : PDMWorkflowType::Package,
                    .initiatorData = manifest,
                    .operationLocation = folder.path(),
                    .extractionFolder = folder / L"out",
                    .preferences = {.newAdaptiveAlgorithm = true,
                                    .useThornwhaleDownload = true,
                                    .overlappedExtraction = overlapped}});
    download->startWorkflow();
    const PDMStatus status = download->waitForChange(PDMStatus::Running, 10min).status;
    require(status == (overlapped ? PDMStatus::CompleteAndExtracted : PDMStatus::Complete), "the download failed");
    if (!overlapped) {
        JVZIPHelper zip;
        zip.load();
        require(zip.decompressFile(folder / L"package.zip", folder / L"out", L"Zip", {}), "the unpacking failed");
    }
}

double medianMilliseconds(const std::wstring& manifest, bool overlapped)
{
    std::vector<double> times;
    while (times.size() < kRuns) {
        const test::TempFolder folder;
        const auto start = std::chrono::steady_clock::now();
        fetchAndUnpack(manifest, folder, overlapped);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        for (const test::ArchiveEntry& entry : packageEntries())
            require(entry.content.equalsFile(folder / (L"out\\" + entry.name)), "a file is wrong");
    }
    std::ranges::sort(times);
    return times[kRuns / 2];
}

} // namespace

int wmain(int count, wchar_t** arguments)
try {
    require(count == 3, "usage: PackageSpeed SITE-FOLDER SITE-URL");
    const std::wstring manifest = publish(arguments[1], arguments[2]);
    const double overlapped = medianMilliseconds(manifest, true);
    std::printf("%.0f %.0f\n", overlapped, medianMilliseconds(manifest, false));
    return 0;
} catch (const std::exception& failure) {
    std::printf("error: %s\n", failure.what());
    return 2;
}
