// Times the download engine beside the barest use of WinHTTP. bench/download-speed runs it.
//
// Usage: DownloadSpeed LARGE-FILE-URL SMALL-FILE-URL FOLDER

#include "core/sync/Event.h"
#include "core/sync/Thread.h"
#include "core/text/StringUtils.h"
#include "download/engine/DownloadSettings.h"
#include "download/engine/FileDownloadManager.h"
#include "platform/http/WinHttp.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kBareThreads = 20;
constexpr double kRequiredShare = 0.8;
constexpr double kMebibyte = 1024 * 1024;

void require(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

class Completion final : public IDleIntercept {
public:
    /// The size of the file.
    std::uint64_t await() const
    {
        ended_.wait();
        require(progress_.engineState == EngineState::Complete, "the download failed");
        return progress_.bytesOnDisk;
    }

private:
    bool onSegmentReceived(const DLESegment&) override { return true; }
    bool onSegmentWritten(const DLESegment&) override { return true; }
    void onError(const DLEErrorInfo&) override { ended_.set(); }

    void onProgress(const DLEProgressInfo& progress) override
    {
        if (progress.engineState != EngineState::Complete)
            return;
        progress_ = progress;
        ended_.set();
    }

    DLEProgressInfo progress_;
    Event ended_;
};

DLEInputStruct fastDownload(const std::wstring& url, const std::wstring& folder)
{
    return {.serverfullpath = url,
            .targetFolder = folder,
            .targetFileName = L"download.bin",
            .preferences = {.newAdaptiveAlgorithm = true, .useThornwhaleDownload = true}};
}

std::uint64_t downloadWithEngine(const DLEInputStruct& input)
{
    const ZORLibraryReference library;
    Completion completion;
    const auto engine = createFileDownloader(library);
    engine->addDLEIntercept(completion);
    require(engine->init(input) == EngineResult::Success && engine->start() == EngineResult::Success, "no start");
    return completion.await();
}

/// Blocking ranged requests whose bytes are thrown away.
void downloadBare(const DLEInputStruct& input, std::uint64_t size)
{
    DownloadSettings where;
    where.setInput(input);
    const UniqueInternet session(WinHttpOpen(L"bare", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
    std::atomic<std::uint64_t> next = 0;
    std::atomic<std::uint64_t> received = 0;

    const auto fetchSegments = [&] {
        const UniqueInternet connection(WinHttpConnect(session.get(), where.host.c_str(), where.port, 0));
        std::vector<char> buffer(input.preferences.readSize);
        for (std::uint64_t first; (first = next.fetch_add(kDefaultSegmentSize)) < size;) {
            const UniqueInternet request(
                WinHttpOpenRequest(connection.get(), L"GET", where.objectPath.c_str(), nullptr, nullptr, nullptr, 0));
            const std::wstring range =
                StringUtils::FormatString(L"Range: bytes=%llu-%llu", first, first + kDefaultSegmentSize - 1);
            if (!WinHttpSendRequest(request.get(), range.c_str(), range.size(), nullptr, 0, 0, 0) ||
                !WinHttpReceiveResponse(request.get(), nullptr))
                return;
            for (DWORD count = 0; WinHttpReadData(request.get(), buffer.data(), buffer.size(), &count) && count > 0;)
                received += count;
        }
    };
    std::vector<Thread> threads;
    std::generate_n(std::back_inserter(threads), kBareThreads, [&] { return startThread(fetchSegments); });
    threads.clear();
    require(received == size, "the bare download failed");
}

template <typename Work>
double secondsOf(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename Measure>
double medianOf(int runs, Measure measure)
{
    std::vector<double> results;
    std::generate_n(std::back_inserter(results), runs, measure);
    std::ranges::sort(results);
    return results[runs / 2];
}

double timeEngine(const DLEInputStruct& input, std::uint64_t& size)
{
    const double seconds = secondsOf([&] { size = downloadWithEngine(input); });
    DeleteFileW((input.targetFolder + L'\\' + input.targetFileName).c_str());
    return seconds;
}

} // namespace

int wmain(int count, wchar_t** arguments)
try {
    require(count == 4, "usage: DownloadSpeed LARGE-FILE-URL SMALL-FILE-URL FOLDER");
    const DLEInputStruct large = fastDownload(arguments[1], arguments[3]);
    const DLEInputStruct small = fastDownload(arguments[2], arguments[3]);
    std::uint64_t size = 0;

    const double share = medianOf(5, [&] {
        const double engine = timeEngine(large, size);
        const double bare = secondsOf([&] { downloadBare(large, size); });
        std::printf("engine %.0f MiB/s, bare WinHTTP %.0f MiB/s\n", size / kMebibyte / engine, size / kMebibyte / bare);
        return bare / engine;
    });
    std::printf("The fast mode reaches %.0f%% of bare WinHTTP; %.0f%% are required.\n", 100 * share,
                100 * kRequiredShare);
    std::printf("A small file takes %.0f ms.\n", 1000 * medianOf(21, [&] { return timeEngine(small, size); }));
    return share >= kRequiredShare ? 0 : 1;
} catch (const std::exception& failure) {
    std::printf("error: %s\n", failure.what());
    return 2;
}
