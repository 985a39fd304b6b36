#pragma once

namespace test {

/// For what Wine cannot make happen: while it lives, the program's COM objects are made as the test says. At its end
/// every creation that it held goes on. One at a time.
class ObjectMaking {
public:
    ObjectMaking();
    ObjectMaking(const ObjectMaking&) = delete;
    ObjectMaking& operator=(const ObjectMaking&) = delete;
    ~ObjectMaking();

    /// The DirectX diagnostics cannot be made.
    void refuseDiagnostics();

    /// The DirectX diagnostics are made only after releaseDiagnostics(), as if they never answered.
    void holdDiagnostics();
    void releaseDiagnostics();

    /// Waits, with patience, until the diagnostics have been asked for.
    bool diagnosticsAsked() const;

    /// The locator of the management service after the first `locatorsFirst` is made only at the end, as if the
    /// service never answered: with 0 the system's probe waits, with 1 the processor's.
    void holdManagement(int locatorsFirst);

    /// Waits, with patience, until the held locator has been asked for.
    bool managementAsked() const;

    /// The next locator of the management service loads StuckLoad.dll first, so that its load holds the loader.
    void loadStuckLibraryForManagement();

    /// The next locator of the management service loads DisplayLoad.dll first, which uses the display under the
    /// loader's lock.
    void loadDisplayLibraryForManagement();
};

} // namespace test
