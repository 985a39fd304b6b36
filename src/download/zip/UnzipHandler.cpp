#include "download/zip/UnzipHandler.h"

#include "core/FileIO.h"
#include "core/ScopeExit.h"
#include "core/log/LogChannel.h"
#include "core/sync/Clock.h"
#include "core/text/StringUtils.h"
#include "core/text/Strings.h"
#include "download/zip/Lzma2Decoder.h"
#include "platform/fs/FileUtils.h"

#include <algorithm>
#include <array>

using StringUtils::GetLastErrorString;

namespace {

constexpr LogChannel kLog{L"YovaUtils", L"UnzipHandler"};

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr auto kRetryPause = 100ms;
constexpr int kFileAttempts = 5;
constexpr int kFolderAttempts = 20;
constexpr auto kAllocationPause = 5s;
constexpr int kAllocationRetries = 12;

bool staysInsideDestination(std::wstring_view name)
{
    // Windows drops trailing points and blanks, so ".. ." is the parent too.
    const auto isParent = [](std::wstring_view component) {
        return component.starts_with(L"..") && trim(component, L". ").empty();
    };
    return !name.empty() && !name.starts_with(L'\\') && !contains(name, L":") &&
           std::ranges::none_of(splitString(name, L"\\"), isParent);
}

/// Windows opens a device for such a name in any folder, whatever follows its first point: "nul.txt" writes nowhere.
bool namesADevice(std::wstring_view component)
{
    const std::wstring_view base = trim(component.substr(0, component.find(L'.')), L" ");
    const bool numbered = base.size() == 4 && base[3] >= L'1' && base[3] <= L'9' &&
                          (startsWithNoCase(base, L"COM") || startsWithNoCase(base, L"LPT"));
    return numbered || std::ranges::any_of(std::array<std::wstring_view, 4>{L"CON", L"PRN", L"AUX", L"NUL"},
                                           [&](std::wstring_view device) { return equalsNoCase(base, device); });
}

bool isPlainPath(std::wstring_view name)
{
    return staysInsideDestination(name) && std::ranges::none_of(splitString(name, L"\\"), namesADevice);
}

/// Archives from Unix keep a file's mode in the upper half, where CreateFile would read flags such as delete-on-close.
DWORD plainAttributesOf(const ZipEntry& entry)
{
    constexpr DWORD kPlain =
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    return entry.externalAttributes == INVALID_FILE_ATTRIBUTES ? 0 : entry.externalAttributes & kPlain;
}

/// The file system refuses such a path for good, as a name too long for it, so the retry ladders would only add time.
bool noRetryCanHelp(DWORD error)
{
    // Neither call answers ERROR_FILE_NOT_FOUND for a name that could ever be made: Wine gives it for a name longer
    // than its host allows, and ERROR_GEN_FAILURE for such a path.
    constexpr DWORD kRefusals[] = {ERROR_FILENAME_EXCED_RANGE, ERROR_INVALID_NAME, ERROR_BAD_PATHNAME,
                                   ERROR_BUFFER_OVERFLOW,      ERROR_DIRECTORY,    ERROR_FILE_NOT_FOUND,
                                   ERROR_GEN_FAILURE};
    return std::ranges::find(kRefusals, error) != std::end(kRefusals);
}

UniqueFile createFilePatiently(const std::wstring& path, DWORD attributes)
{
    for (int attempt = 1;; ++attempt) {
        if (UniqueFile file =
                openFile(path, GENERIC_WRITE, 0, CREATE_ALWAYS, attributes | FILE_FLAG_OPEN_REPARSE_POINT))
            return file;
        const std::wstring error = GetLastErrorString();
        if (attempt == kFileAttempts || noRetryCanHelp(GetLastError())) {
            kLog.error(L"Cannot open file '%s' for writing: %s", path, error);
            return {};
        }
        kLog.trace(L"Failed to open file : %s with code %s (retrying)", path, error);
        Clock::current().pause(kRetryPause * attempt);
    }
}

bool createFolderPatiently(const std::wstring& folder)
{
    for (int attempt = 1;; ++attempt) {
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return true;
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS && FileUtils::IsDirectory(folder))
            return true;
        const std::wstring reason = StringUtils::GetErrorString(error);
        if (attempt == kFolderAttempts || noRetryCanHelp(error)) {
            kLog.warn(L"Failed to create directory after %d retry attempts: %s with code %s", attempt, folder, reason);
            SetLastError(error);
            return false;
        }
        kLog.trace(L"Failed to create directory: %s with code %s", folder, reason);
        Clock::current().pause(kRetryPause);
    }
}

} // namespace

UnzipHandler::UnzipHandler(CompressionMode mode)
    : mode_(mode), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize))
{
}

void UnzipHandler::setProgressCallback(ExtractProgressCallback callback, void* context) noexcept
{
    callback_ = callback;
    event_.context = context;
}

bool UnzipHandler::openZip(const std::wstring& path, std::uint32_t segmentSize)
{
    return open(path, kShareAll, segmentSize);
}

bool UnzipHandler::openZipExclusive(const std::wstring& path)
{
    return open(path, 0, 0);
}

bool UnzipHandler::open(const std::wstring& path, DWORD sharing, std::uint32_t segmentSize)
{
    closeZip();
    archive_ = ZipArchive::open(path, sharing, segmentSize);
    defaultDestination_ = path.substr(0, path.rfind(L'.'));
    return archive_ != nullptr;
}

bool UnzipHandler::closeZip() noexcept
{
    knownFolders_.clear();
    return std::exchange(archive_, nullptr) != nullptr;
}

std::optional<std::vector<ZipEntry>> UnzipHandler::listEntries()
{
    archive_->forgetReadAhead();
    std::optional<std::vector<ZipEntry>> entries = archive_->listEntries();
    if (!entries) {
        kLog.error(L"Failed to go to First File.");
        return std::nullopt;
    }
    if (entries->empty()) {
        kLog.error(L"Failed to get file count.");
        return std::nullopt;
    }
    const auto escaping = std::ranges::find_if_not(*entries, isPlainPath, &ZipEntry::name);
    if (escaping != entries->end()) {
        kLog.error(L"The entry '%s' would leave the destination folder", escaping->name);
        return std::nullopt;
    }
    return entries;
}

bool UnzipHandler::extractAll(const std::wstring& destination)
{
    pathRefused_ = false;
    if (!archive_)
        return false;
    const std::wstring& folder = destination.empty() ? defaultDestination_ : destination;
    if (!createDirectoryPath(folder)) {
        kLog.error(L"Folder creation failed: %s", folder);
        return false;
    }
    const std::optional<std::vector<ZipEntry>> entries = listEntries();
    return entries &&
           std::ranges::all_of(*entries, [&](const ZipEntry& entry) { return extractCurrentFile(entry, folder); });
}

bool UnzipHandler::extractCurrentFile(const ZipEntry& entry, const std::wstring& destination)
{
    pathRefused_ = false;
    const std::wstring& folder = destination.empty() ? defaultDestination_ : destination;
    if (!archive_ || !createFolderFor(entry, folder))
        return false;

    const std::wstring path = FileUtils::JoinPath(folder, entry.name);
    event_.name = entry.name.c_str();
    event_.path = path.c_str();
    event_.isFolder = entry.isFolder();
    const ExtractReply reply =
        report(entry.isFolder() ? ExtractEventType::EntryFinished : ExtractEventType::EntryStarted);
    if (reply == ExtractReply::Stop)
        return false;
    if (reply == ExtractReply::Skip || entry.isFolder() || extractFile(entry, path))
        return true;
    archive_->forgetReadAhead();
    return false;
}

bool UnzipHandler::createFolderFor(const ZipEntry& entry, const std::wstring& destination)
{
    pathRefused_ = false;
    if (!createDirectoryPath(destination)) {
        kLog.error(L"Failed to create destinationFolder '%s'.  %s", destination, GetLastErrorString());
        return false;
    }
    const std::wstring path = FileUtils::JoinPath(destination, entry.name);
    const std::wstring folder = path.substr(0, path.find_last_of(L"\\/"));
    // The archive decides how many folders this makes, so a cancel is heard between them.
    const ScopeExit forgetEntry([this] { event_.name = event_.path = nullptr; });
    event_.name = entry.name.c_str();
    event_.path = path.c_str();
    event_.isFolder = entry.isFolder();
    if (!createFolders(folder, FolderPace::AskBetween)) {
        kLog.error(L"Failed to CreateFilePath: %s. %s", path, GetLastErrorString());
        return false;
    }
    if (const DWORD attributes = plainAttributesOf(entry); entry.isFolder() && attributes != 0)
        SetFileAttributesW(folder.c_str(), attributes);
    return true;
}

bool UnzipHandler::createDirectoryPath(const std::wstring& folder)
{
    return createFolders(folder, FolderPace::Straight);
}

bool UnzipHandler::createFolders(const std::wstring& folder, FolderPace pace)
{
    // A loop rather than recursion, since the archive decides how deep this goes.
    std::vector<std::size_t> missingLengths;
    for (std::wstring path = folder; !knownFolders_.contains(path);) {
        if (path.empty())
            return false;
        if (const DWORD attributes = GetFileAttributesW(path.c_str()); attributes != INVALID_FILE_ATTRIBUTES) {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                SetLastError(ERROR_DIRECTORY);
                return false;
            }
            knownFolders_.insert(path);
            break;
        }
        const std::size_t separator = path.rfind(L'\\');
        if (separator == std::wstring::npos)
            break;
        missingLengths.push_back(path.size());
        path.resize(separator);
    }

    for (bool first = true; !missingLengths.empty(); missingLengths.pop_back(), first = false) {
        if (!first && pace == FolderPace::AskBetween &&
            report(ExtractEventType::BytesWritten) != ExtractReply::Continue) {
            SetLastError(ERROR_CANCELLED);
            return false;
        }
        std::wstring path = folder.substr(0, missingLengths.back());
        if (!createFolderPatiently(path)) {
            pathRefused_ = noRetryCanHelp(GetLastError());
            return false;
        }
        knownFolders_.insert(std::move(path));
    }
    return true;
}

bool UnzipHandler::extractFile(const ZipEntry& entry, const std::wstring& path)
{
    UniqueFile file = createFilePatiently(path, plainAttributesOf(entry));
    if (!file) {
        pathRefused_ = noRetryCanHelp(GetLastError());
        return false;
    }

    const bool isLzma2 = mode_ == CompressionMode::Lzma2;
    if (!archive_->openEntry(entry, isLzma2 ? ZipArchive::Check::None : ZipArchive::Check::SizeAndCrc)) {
        kLog.error(L"Failed to unzOpenCurrentFilePassword: %s", path);
        return false;
    }
    const std::unique_ptr<Lzma2Decoder> decoder = isLzma2 ? prepareDecoder() : nullptr;
    if (isLzma2 && !decoder)
        return false;

    const bool transferred = decoder ? decodeEntry(*decoder, file) : copyEntry(file);
    file.reset();
    const bool intact = archive_->closeEntry();
    if (transferred && !intact)
        kLog.error(L"The data of %s is damaged", path);
    report(ExtractEventType::EntryFinished);
    return transferred && intact;
}

/// True when there is no more to read; closing the entry tells whether that was all of it.
bool UnzipHandler::copyEntry(const UniqueFile& file)
{
    while (const std::size_t count = archive_->readEntry(buffer())) {
        if (!writePiece(file, {buffer_.get(), count}))
            return false;
    }
    return true;
}

std::unique_ptr<Lzma2Decoder> UnzipHandler::prepareDecoder()
{
    const std::string extraField = archive_->readLocalExtraField();
    const std::optional<std::uint64_t> size = Lzma2Decoder::parseDeclaredSize(extraField);
    if (extraField.empty() || !size) {
        kLog.error(L"Failed to get extra local size for file %s", event_.path);
        return nullptr;
    }
    char property = 0;
    if (archive_->readEntry({&property, 1}) != 1 || !Lzma2Decoder::isValidProperty(property)) {
        kLog.error(L"some error for file %s", event_.path);
        return nullptr;
    }
    auto decoder = std::make_unique<Lzma2Decoder>(property, *size);
    return allocatePatiently(*decoder) ? std::move(decoder) : nullptr;
}

bool UnzipHandler::allocatePatiently(Lzma2Decoder& decoder)
{
    if (decoder.allocate())
        return true;
    kLog.error(L"Failed to allocate buffer for file %s of size %llu", event_.path, decoder.bufferSize());
    for (int retry = 0; retry < kAllocationRetries; ++retry) {
        // The callback is the only way to hear of a cancel during this minute.
        if (report(ExtractEventType::BytesWritten) != ExtractReply::Continue)
            return false;
        Clock::current().pause(kAllocationPause);
        if (decoder.allocate())
            return true;
    }
    kLog.error(L"Failed memory allocation after sleep also");
    return false;
}

bool UnzipHandler::decodeEntry(Lzma2Decoder& decoder, const UniqueFile& file)
{
    const Lzma2Decoder::Sink write = [&](std::string_view bytes) { return writePiece(file, bytes); };
    std::size_t count = 0;
    do
        count = archive_->readEntry(buffer());
    while (count != 0 && decoder.decode({buffer_.get(), count}, write));

    if (count == 0 && decoder.isComplete())
        return true;
    kLog.error(L"some error for file %s", event_.path);
    return false;
}

bool UnzipHandler::writePiece(const UniqueFile& file, std::string_view bytes)
{
    if (!writeAll(file, bytes)) {
        kLog.error(L"Error %d in writing to file : %s", static_cast<int>(bytes.size()), event_.path);
        return false;
    }
    return report(ExtractEventType::BytesWritten, bytes.size()) == ExtractReply::Continue;
}

ExtractReply UnzipHandler::report(ExtractEventType type, std::size_t byteCount)
{
    event_.type = type;
    event_.byteCount = static_cast<std::uint32_t>(byteCount);
    return callback_ ? callback_(&event_) : ExtractReply::Continue;
}

std::span<char> UnzipHandler::buffer() const noexcept
{
    return {buffer_.get(), kBufferSize};
}
