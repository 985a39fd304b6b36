#include "download/zip/JVZIPHelper.h"

#include "core/sync/Clock.h"
#include "download/zip/CompressionMode.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/Paths.h"
#include "platform/system/OSUtils.h"

#include <exception>

namespace {

constexpr LogChannel kLog{L"Felko", L"JVZIPHelper"};

constexpr int kLoadRetries = 4;
constexpr auto kRetryStep = 500ms;

/// Empty for an unknown folder: a bare name would have Windows search the current folder for it.
std::wstring libraryIn(const std::wstring& folder)
{
    return folder.empty() ? L"" : FileUtils::JoinPath(folder, L"JVZIP.dll");
}

std::wstring programFolder()
{
    return OSUtils::GetFolderPathById(FolderId::ProcessFolder).value_or(L"");
}

std::wstring ownFolder()
{
    const std::wstring file = getModuleFilePath();
    if (file.empty()) {
        kLog.debug(L"Path returned from GetSetupPath is empty, using App Directory path instead.");
        return programFolder();
    }
    std::wstring folder = getParentPath(file);
    kLog.debug(L"Path returned from GetSetupPath is: %s, parent path formed: %s.", file, folder);
    return folder;
}

std::wstring sharedFolder()
{
    const std::optional<std::wstring> maker =
        OSUtils::IsArm64() ? OSUtils::GetMakerCommonFilesFolder() : OSUtils::GetMakerCommonFilesX86Folder();
    return maker ? *maker + L"\\Zerva Desktop Common\\VORuv" : L"";
}

/// Takes the events across the boundary of the DLL, which no exception may cross.
struct ProgressRelay {
    const JVZIPHelper::ProgressHandler& handler;
    std::exception_ptr failure = nullptr;

    static ExtractReply forward(const ExtractProgressEvent* event) noexcept
    {
        auto& relay = *static_cast<ProgressRelay*>(event->context);
        try {
            return relay.failure ? ExtractReply::Stop : relay.handler(*event);
        } catch (...) {
            relay.failure = std::current_exception();
            return ExtractReply::Stop;
        }
    }
};

} // namespace

void JVZIPHelper::load()
{
    if (library_.isLoaded())
        return;
    if (!findLibrary()) {
        kLog.error(L"Failed to load JVZIP library");
        return;
    }
    decompress_ = library_.find<decltype(jvzipDecompressFile)>("jvzipDecompressFile");
    setLogger_ = library_.find<decltype(jvzipSetLogger)>("jvzipSetLogger");
    if (!decompress_ || !setLogger_ || !library_.find<decltype(jvzipCompressFolder)>("jvzipCompressFolder"))
        kLog.error(L"Failed to load function pointers from JVZIP library");
}

bool JVZIPHelper::findLibrary()
{
    std::wstring path;
    const auto tryPath = [&] { return !path.empty() && library_.load(path); };

    path = libraryIn(ownFolder());
    kLog.debug(L"Path formed for JVZIP library: %s.", path);
    if (tryPath())
        return true;

    path = libraryIn(programFolder());
    kLog.debug(L"First fallback for JVZIP library path. Path formed: %s.", path);
    if (tryPath())
        return true;

    path = libraryIn(sharedFolder());
    kLog.debug(L"Second fallback for JVZIP library path. Path formed: %s.", path);
    if (tryPath())
        return true;

    // The shared components may be in the middle of an update of their own.
    for (int retry = 0; retry < kLoadRetries; ++retry) {
        Clock::current().pause(kRetryStep * retry);
        if (tryPath())
            return true;
        kLog.warn(L"Failed to load JVZIP library. Try count: %d", retry + 1);
    }
    return false;
}

void JVZIPHelper::setLogger(LoggerFnPtr function) const
{
    if (setLogger_)
        setLogger_(function, 0);
}

UnpackOutcome JVZIPHelper::decompressFile(const std::wstring& archive, const std::wstring& destination,
                                          const std::wstring& compressionType, const ProgressHandler& onProgress) const
{
    if (!decompress_)
        return UnpackOutcome::Failed;

    kLog.info(L"starting decompression of file %s to folder %s with type %s", archive, destination, compressionType);
    ProgressRelay relay{onProgress};
    const std::uint32_t status =
        decompress_(archive.c_str(), destination.c_str(), compressionModeOf(compressionType) == CompressionMode::Lzma2,
                    onProgress ? ProgressRelay::forward : nullptr, &relay);
    kLog.info(L"completed decompression of file %s at folder %s with type %s with status code %d", archive, destination,
              compressionType, status);
    if (relay.failure)
        std::rethrow_exception(relay.failure);
    if (status == 0)
        return UnpackOutcome::Unpacked;
    return status == kJvzipPathRefused ? UnpackOutcome::PathRefused : UnpackOutcome::Failed;
}
