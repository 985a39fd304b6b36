#include "download/zip/JVZIPExports.h"
#include "download/zip/UnzipHandler.h"

namespace {

constexpr LogChannel kLog{L"YovaUtils", L"JVZIP"};

constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kFailure = 1;

} // namespace

std::uint32_t jvzipDecompressFile(const wchar_t* archive, const wchar_t* destination, std::uint32_t typeFlag,
                                  ExtractProgressCallback callback, void* context)
try {
    if (!archive || !destination)
        return kFailure;

    UnzipHandler zip(typeFlag == 1 ? CompressionMode::Lzma2 : CompressionMode::Zip);
    zip.setProgressCallback(callback, context);
    if (!zip.openZip(archive)) {
        kLog.error(L"Could not open '%s' as an archive", archive);
        return kFailure;
    }
    if (zip.extractAll(destination))
        return kSuccess;
    return zip.refusedAPath() ? kJvzipPathRefused : kFailure;
} catch (...) {
    kLog.error(L"Could not unpack '%s': out of memory", archive);
    return kFailure;
}

std::uint32_t jvzipSetLogger(LoggerFnPtr function, std::uint32_t)
{
    setLogFunction(function);
    return kSuccess;
}

std::uint32_t jvzipCompressFolder()
{
    return kFailure;
}
