#include "support/LibraryFolder.h"

#include "core/Win32.h"

#include <winternl.h>

namespace test {
namespace {

/// The loader's own record, from which GetModuleFileNameW answers. The program is the first in its list.
UNICODE_STRING& pathOfThisProgram()
{
    PROCESS_BASIC_INFORMATION process{};
    NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation, &process, sizeof process, nullptr);
    LIST_ENTRY* const first = process.PebBaseAddress->Ldr->InMemoryOrderModuleList.Flink;
    return CONTAINING_RECORD(first, LDR_DATA_TABLE_ENTRY, InMemoryOrderLinks)->FullDllName;
}

} // namespace

LibraryFolder::LibraryFolder() : pretendedPath_(*this / L"Tests.exe")
{
    // It remembers the real folder from its first call.
    builtFile({});
    realPath_ = pathOfThisProgram().Buffer;
    RtlInitUnicodeString(&pathOfThisProgram(), pretendedPath_.c_str());
}

LibraryFolder::~LibraryFolder()
{
    RtlInitUnicodeString(&pathOfThisProgram(), realPath_);
}

} // namespace test
