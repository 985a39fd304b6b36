#pragma once

/// Counts one user of the download engine for as long as it lives. The first user of the process opens the engine's log
/// and writes the start banner; the last writes the end banner and closes it. Any thread may make one.
class ZORLibraryReference {
public:
    ZORLibraryReference();
    ZORLibraryReference(const ZORLibraryReference&) = delete;
    ZORLibraryReference& operator=(const ZORLibraryReference&) = delete;
    ~ZORLibraryReference();
};
