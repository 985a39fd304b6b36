#include "platform/log/LogTargetDefault.h"

#include "core/FileIO.h"
#include "core/ScopeExit.h"
#include "core/log/LogChannel.h"
#include "core/text/Strings.h"
#include "platform/fs/FileUtils.h"
#include "platform/fs/PlainFiles.h"
#include "platform/log/LogArchives.h"
#include "platform/log/LogLine.h"
#include "platform/system/OSUtils.h"

namespace yova {
namespace {

constexpr auto kMutexTimeout = 2000ms;
constexpr auto kRotationCheckInterval = 900s;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Mark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

std::uint64_t sizeLimitFor(LogLevel threshold)
{
    constexpr std::uint64_t kMiB = 1024 * 1024;
    if (threshold == LogLevel::Trace)
        return 50 * kMiB;
    return threshold == LogLevel::Debug ? 20 * kMiB : 10 * kMiB;
}

constexpr DWORD kSharedWriting = FILE_SHARE_READ | FILE_SHARE_WRITE;

constexpr LogChannel kLog{L"Felko", L"LogTargetDefault"};

UniqueHandle openMutex(const std::wstring& name)
{
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
    if (!mutex && GetLastError() == ERROR_ACCESS_DENIED)
        mutex.reset(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str()));
    return mutex;
}

} // namespace

LogTargetDefault::LogTargetDefault(std::wstring name, Encoding encoding)
    : LogTargetBase(std::move(name)), encoding_(encoding)
{
    updateLogLevel();
}

bool LogTargetDefault::setLogFolder(const std::wstring& folder)
{
    return folder.empty() ? setLogFolderInTemp(L"Quarrendel\\Krq") : useFolder(HeldFolders::open(folder));
}

bool LogTargetDefault::setLogFolderInTemp(std::wstring_view relative)
{
    const std::wstring temp = OSUtils::GetTempFolderPath().value_or(L"");
    if (!temp.empty())
        FileUtils::CreateDirectoryAtPath(temp);
    return useFolder(HeldFolders::make(temp, relative));
}

bool LogTargetDefault::useFolder(HeldFolders folders)
{
    if (folders.refusal() == HeldFolders::Refusal::NotMade)
        kLog.warn(L"No log is written into %s, since %s cannot be made. Error: %d", folders.path(), folders.refused(),
                  GetLastError());
    else if (!folders)
        kLog.warn(L"No log is written into %s, since %s is not a folder of its own", folders.path(), folders.refused());
    file_.reset();
    folders_ = std::move(folders);
    filePath_ = folders_.path();
    fileName_ = L"VUD.log";
    if (folders_ && FileUtils::AppendPath(filePath_, fileName_))
        file_ = openFile();
    usable_ = static_cast<bool>(file_);
    return usable_;
}

void LogTargetDefault::updateLogLevel()
{
    const std::wstring stem = fileName_.substr(0, fileName_.rfind(L'.'));
    const std::pair<std::wstring, LogLevel> triggers[] = {
        {stem + L".trace", LogLevel::Trace},
        {stem + L".debug", LogLevel::Debug},
        {L"qel.trace", LogLevel::Trace},
        {L"qel.debug", LogLevel::Debug},
    };

    threshold_ = LogLevel::Info;
    const auto folder = OSUtils::GetTempFolderPath();
    for (const auto& [trigger, level] : triggers) {
        if (folder && FileUtils::PathExists(*folder + trigger)) {
            threshold_ = level;
            return;
        }
    }
}

bool LogTargetDefault::open()
{
    if (!usable_)
        return false;
    if (filePath_.empty()) {
        const auto folder = OSUtils::GetTempFolderPath();
        if (!folder || !FileUtils::CreateDirectoryAtPath(*folder))
            return false;
        folders_ = HeldFolders::open(*folder);
        if (!folders_)
            return false;
        filePath_ = *folder + fileName_;
    }
    if (!file_)
        file_ = openFile();
    if (!file_)
        return false;

    if (!mutex_)
        mutex_ = openMutex(fileName_);
    lastRecordTime_ = lastRotationCheck_ = Clock::current().wallTime();
    if (lockFile()) {
        const ScopeExit unlock([this] { ReleaseMutex(mutex_.get()); });
        rotateIfNeeded();
    }
    return true;
}

void LogTargetDefault::close()
{
    file_.reset();
    mutex_.reset();
}

void LogTargetDefault::logWide(const LogRecord& record)
{
    if (!accepts(record.level) || !lockFile())
        return;
    const ScopeExit unlock([this] { ReleaseMutex(mutex_.get()); });

    if (lastRecordTime_ - lastRotationCheck_ >= kRotationCheckInterval && rotateIfNeeded())
        lastRotationCheck_ = lastRecordTime_;
    if (!reopenIfClosed())
        return;
    if (headerPending_)
        writeHeaderLines(LogLevel::Info, record.contexts, headerInfo_);
    writeLine(record);
}

void LogTargetDefault::writeHeader(LogLevel level, const LogContexts& contexts, const LogHeaderInfo& header)
{
    if (!lockFile())
        return;
    const ScopeExit unlock([this] { ReleaseMutex(mutex_.get()); });

    if (header.updateStored)
        headerInfo_.update(header);
    if (reopenIfClosed())
        writeHeaderLines(level, contexts, header.updateStored ? headerInfo_ : header);
}

bool LogTargetDefault::lockFile()
{
    const DWORD result = WaitForSingleObject(mutex_.get(), toWaitTime(mutexIsStuck_ ? 0ms : kMutexTimeout));
    const bool locked = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    mutexIsStuck_ = !locked;
    return locked;
}

bool LogTargetDefault::reopenIfClosed()
{
    if (!file_)
        file_ = openFile();
    return static_cast<bool>(file_);
}

UniqueFile LogTargetDefault::openFile() const
{
    if (hasForeignEncoding())
        moveLogFileAside(filePath_);
    if (!clearLinksTo(filePath_))
        return {};

    UniqueFile file = openPlainFile(filePath_, GENERIC_WRITE, kSharedWriting, OPEN_ALWAYS);
    if (file && GetLastError() != ERROR_ALREADY_EXISTS)
        writeByteOrderMark(file);
    return file;
}

bool LogTargetDefault::hasForeignEncoding() const
{
    if (encoding_ != Encoding::Utf16)
        return false;
    const auto start = readAll(openForReading(filePath_), kUtf16Mark.size());
    return start && start != kUtf16Mark && start != kUtf16BigEndianMark;
}

bool LogTargetDefault::writeByteOrderMark(const UniqueFile& file) const
{
    return writeAll(file, encoding_ == Encoding::Utf16 ? kUtf16Mark : kUtf8Mark);
}

bool LogTargetDefault::rotateIfNeeded()
{
    // Measured, copied and emptied through one handle, so that nothing that takes the log's name meanwhile is copied
    // or emptied in its place.
    const UniqueFile log = openPlainFile(filePath_, GENERIC_READ | GENERIC_WRITE, kSharedWriting, OPEN_EXISTING);
    const auto size = fileSize(log);
    if (!size || *size < sizeLimitFor(threshold_))
        return size.has_value();

    // Other processes keep the file open, so it is copied and emptied rather than renamed.
    headerPending_ = true;
    file_.reset();
    if (copyLogFile(log, filePath_))
        emptyThrough(log);
    file_ = openFile();
    pruneArchives(filePath_);
    return static_cast<bool>(file_);
}

bool LogTargetDefault::emptyThrough(const UniqueFile& log) const
{
    return seekTo(log, 0) && SetEndOfFile(log.get()) && writeByteOrderMark(log);
}

void LogTargetDefault::writeHeaderLines(LogLevel level, const LogContexts& contexts, const LogHeaderInfo& header)
{
    headerPending_ = false;
    if (!accepts(level))
        return;
    for (const std::wstring& line : header.lines())
        writeLine({.level = level, .contexts = contexts, .message = line});
}

void LogTargetDefault::writeLine(const LogRecord& record)
{
    lastRecordTime_ = Clock::current().wallTime();
    const std::wstring line = formatLine(record, lastRecordTime_) + L"\r\n";
    if (!file_ || !SetFilePointerEx(file_.get(), {}, nullptr, FILE_END))
        return;
    if (encoding_ == Encoding::Utf16)
        writeAll(file_, line.data(), line.size() * sizeof(wchar_t));
    else
        writeAll(file_, toUTF8String(line));
}

} // namespace yova
