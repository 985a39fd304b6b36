#pragma once

#include "core/NativeLibrary.h"
#include "download/zip/JVZIPExports.h"

#include <functional>
#include <string>

enum class UnpackOutcome {
    Unpacked,
    Failed,
    PathRefused, ///< The file system refused a path that the archive names, so trying again cannot help.
};

/// Keeps JVZIP.dll loaded for the length of one unpack. It belongs to one thread.
class JVZIPHelper {
public:
    using ProgressHandler = std::function<ExtractReply(const ExtractProgressEvent&)>;

    /// Looks beside this library, beside the program, and among the shared components, for up to three seconds.
    /// A failure is only logged: decompressFile then fails.
    void load();

    /// Does nothing when the library, or that export, is missing.
    void setLogger(LoggerFnPtr function) const;

    /// Failed also when `onProgress` stopped it. An exception that leaves `onProgress` stops it and is thrown on.
    UnpackOutcome decompressFile(const std::wstring& archive, const std::wstring& destination,
                                 const std::wstring& compressionType, const ProgressHandler& onProgress) const;

private:
    bool findLibrary();

    NativeLibrary library_;
    decltype(jvzipDecompressFile)* decompress_ = nullptr;
    decltype(jvzipSetLogger)* setLogger_ = nullptr;
};
