#pragma once

#include "core/NativeLibrary.h"
#include "support/Failures.h"
#include "support/LogCapture.h"
#include "support/ProgressLog.h"
#include "support/TestFiles.h"
#include "support/product/Driver.h"

#include <felko/felko.h>
#include <gmock/gmock.h>

#include <cstdlib>
#include <string>
#include <type_traits>

/// An export of the loaded Felko.dll, with the type that the public header gives it.
#define FELKO(name) findExport<decltype(name)>(GetModuleHandleW(L"Felko.dll"), #name)

#define EXPECT_STATUS(call, name) EXPECT_EQ(call, static_cast<std::uint32_t>(FELKO_STATUS_##name))
#define ASSERT_STATUS(call, name) ASSERT_EQ(call, static_cast<std::uint32_t>(FELKO_STATUS_##name))

namespace test {

constexpr wchar_t kMakerCommonFolder[] = L"C:\\Program Files (x86)\\Common Files\\Zerva";
constexpr wchar_t kEmptyRequest[] = L"<DriverInfo/>";

using OperationExport = decltype(felkoInstallProduct);

/// Frees a text that the library has handed out.
inline std::wstring take(wchar_t* text)
{
    const UniqueResource<wchar_t*, std::free> owner(text);
    return text ? text : L"(null)";
}

/// Sees Felko only as a client does, on a machine where nothing is installed.
class LoadedLibrary : public testing::Test {
protected:
    LoadedLibrary()
    {
        removeTree(kMakerCommonFolder);
        load();
    }

    ~LoadedLibrary() override
    {
        if (!session_.empty()) {
            cancel();
            terminate();
        }
    }

    void load()
    {
        ASSERT_TRUE(library_.load(builtFile(L"Felko.dll")));
        FELKO(felkoSetLoggerFnPtr)(LogCapture::function());
    }

    void createSession(FelkoClientMode mode = FELKO_CLIENT_DESKTOP)
    {
        wchar_t* id = nullptr;
        ASSERT_STATUS(FELKO(felkoCreateSession)(&id, LogCapture::function(), mode), SUCCESS);
        session_ = take(id);
    }

    std::uint32_t start(OperationExport* operation, const Driver& request) const
    {
        return operation(session_.c_str(), request.xml().c_str(), ProgressLog::callback());
    }

    /// "completed", "failed 113", or "refused 103" when it did not start.
    std::string run(OperationExport* operation, const Driver& request)
    {
        const std::uint32_t status = start(operation, request);
        return status == FELKO_STATUS_SUCCESS ? progress_.waitForEnd().outcome() : "refused " + std::to_string(status);
    }

    std::uint32_t cancel() const
    {
        return FELKO(felkoControlProgress)(session_.c_str(), FELKO_CONTROL_CANCEL, kEmptyRequest);
    }
    std::uint32_t terminate() const { return FELKO(felkoTerminateSession)(session_.c_str()); }

    const LogCapture log_;
    const TempFolder folder_;
    ProgressLog progress_;
    NativeLibrary library_;
    std::wstring session_;
};

} // namespace test
