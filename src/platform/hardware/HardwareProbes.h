#pragma once

#include "core/JVProperty.h"
#include "core/log/LogChannel.h"
#include "platform/system/OSUtils.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The measurements behind the hardware summary. Each leaves out what it cannot read, keeps no state, and leaves the
// calling thread's COM apartment as it found it.

inline constexpr LogChannel kHardwareLog{L"YovaUtils", L"HardwareUtils"};

namespace CPUUtils {

/// "frequencyInGHz", "name" and "numberOfCores" of the first processor. The management service may never answer, so
/// call it on a thread that can be left behind.
PropertyMap GetCPUDetails();

} // namespace CPUUtils

namespace MemoryUtils {

/// From the root of each fixed drive to its free space in whole GiB.
std::optional<PropertyMap> GetFreeSpaceOnHD();

std::optional<std::wstring> GetSystemDrive();

/// In whole GiB.
std::optional<std::wstring> GetMachineRAM();

} // namespace MemoryUtils

namespace HardwareUtils {

/// "manufacturerName" and "modelName". Sets up the process's COM security when nobody has yet.
std::optional<PropertyMap> GetSystemInfo();

struct InstructionSet {
    std::vector<std::wstring> features;
    std::wstring vendor;
};

/// EAX, EBX, ECX and EDX.
using CpuidRegisters = std::array<std::uint32_t, 4>;
CpuidRegisters ReadCpuid(std::uint32_t leaf, std::uint32_t subLeaf);

std::optional<InstructionSet>
GetSIMDInstructionSet(OSArchitecture architecture,
                      const std::function<CpuidRegisters(std::uint32_t, std::uint32_t)>& cpuid = ReadCpuid);

struct GpuDetails {
    std::vector<PropertyMap> displays;
    std::wstring directXVersion;
};

/// Empty also on a thread of the multithreaded apartment.
std::optional<GpuDetails> GetGPUDetails();

/// The layouts are those of strftime. A date that does not fit comes back up to its first blank.
std::wstring GetDateInRequiredFormat(const std::wstring& date, const wchar_t* inputLayout, const wchar_t* outputLayout);

/// With at most six significant digits and no trailing zeros, whatever locale the client has chosen.
std::wstring FormatDecimal(double number);

} // namespace HardwareUtils
