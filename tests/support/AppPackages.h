#pragma once

#include "core/NativeLibrary.h"
#include "support/Desktop.h"
#include "support/LibraryFolder.h"
#include "support/Recorder.h"
#include "support/VivodState.h"

#include <string>

namespace test {

/// All that app packages need and Wine lacks: VIVOD.dll and DUZovazu.exe beside the library, PowerShell, DISM, and a
/// shell window for starting programs de-elevated. For the signed-in users add a SystemAccount and a SignedInUser.
class AppPackages {
public:
    AppPackages();

    VivodState& vivod() const;

    LibraryFolder folder;
    Recorder helperProgram;
    Recorder powerShell;
    Recorder dism;

private:
    ShellWindow shell_;
    NativeLibrary vivod_;
};

/// An AddUWPAppx element with more children. Its full name is "<name>_1.0.0.0_x64__maker".
std::wstring appPackageXml(const std::wstring& name, const std::wstring& moreChildren = {});

} // namespace test
