#pragma once

#include "core/Handles.h"
#include "core/sync/Clock.h"
#include "platform/fs/HeldFolders.h"
#include "platform/log/LogHeaderInfo.h"
#include "platform/log/LogTargetBase.h"

#include <atomic>
#include <string>
#include <string_view>

namespace yova {

/// A log file that threads and processes share through a mutex named after it, and that is rotated by size.
/// Its owner calls setLogFolder and updateLogLevel, and then registers it.
///
/// The log lies where the user can write while the library runs elevated. So its folder is held for as long as the
/// target is set to it, and is never a link; and the file, and each archive, is written only through a handle that
/// shows a plain file of one name, never through a link or another name of somebody's file.
class LogTargetDefault final : public LogTargetBase {
public:
    enum class Encoding { Utf8, Utf16 };

    explicit LogTargetDefault(std::wstring name, Encoding encoding = Encoding::Utf16);

    /// Creates "VUD.log" in that folder, which must exist; an empty folder means the desktop application's,
    /// "Quarrendel\Krq" in the temporary folder.
    bool setLogFolder(const std::wstring& folder);

    /// Creates "VUD.log" in that folder within the temporary folder ("Quarrendel\Krq\ZervaDownload"). It, and each
    /// folder on the way, is made when missing, with the access that its parent gives: the desktop application runs
    /// as the same user without elevation, and shares them. The temporary folder itself is made first when missing.
    bool setLogFolderInTemp(std::wstring_view relative);

    /// A trigger file in the temporary folder, such as "VUD.trace" or "qel.debug", lowers the level.
    void updateLogLevel();

    bool open() override;
    void close() override;

    bool accepts(LogLevel level) const noexcept override { return level >= threshold_; }
    void logWide(const LogRecord& record) override;
    void writeHeader(LogLevel level, const LogContexts& contexts, const LogHeaderInfo& header);

private:
    bool useFolder(HeldFolders folders);
    bool lockFile();

    /// A file that could not be opened again after a rotation is tried again at each record, rather than given up.
    bool reopenIfClosed();
    UniqueFile openFile() const;
    bool hasForeignEncoding() const;
    bool writeByteOrderMark(const UniqueFile& file) const;

    bool rotateIfNeeded();
    bool emptyThrough(const UniqueFile& log) const;

    void writeHeaderLines(LogLevel level, const LogContexts& contexts, const LogHeaderInfo& header);
    void writeLine(const LogRecord& record);

    const Encoding encoding_;
    HeldFolders folders_;
    std::wstring fileName_ = L"Yova.log";
    std::wstring filePath_;
    LogLevel threshold_ = LogLevel::Info;
    bool usable_ = true;

    UniqueHandle mutex_;

    /// After one time-out, records do not wait, so that a stuck writer elsewhere cannot slow every one of them down.
    std::atomic<bool> mutexIsStuck_ = false;

    // Guarded by the mutex while the target is registered.
    UniqueFile file_;
    LogHeaderInfo headerInfo_ = fillHeaderInfo();
    bool headerPending_ = false;
    Clock::WallTime lastRotationCheck_;
    Clock::WallTime lastRecordTime_;
};

} // namespace yova
