#include "core/text/Strings.h"
#include "platform/hardware/HardwareProbes.h"

#include <cpuid.h>

namespace {

constexpr std::uint32_t kVendorLeaf = 0;
constexpr std::uint32_t kBasicLeaf = 1;
constexpr std::uint32_t kStructuredLeaf = 7;
constexpr std::uint32_t kHighestExtendedLeaf = 0x80000000;
constexpr std::uint32_t kExtendedLeaf = 0x80000001;

enum Page { Basic, Structured, MoreStructured, Extended, PageCount };
enum Register { Eax, Ebx, Ecx, Edx };

struct Feature {
    const wchar_t* name;
    Page page;
    Register word;
    unsigned bit;
};

constexpr Feature kFeatures[] = {
    {L"HW_MMX", Basic, Edx, 23},
    {L"HW_SSE", Basic, Edx, 25},
    {L"HW_SSE2", Basic, Edx, 26},
    {L"HW_SSE3", Basic, Ecx, 0},
    {L"HW_SSSE3", Basic, Ecx, 9},
    {L"HW_SSE41", Basic, Ecx, 19},
    {L"HW_SSE42", Basic, Ecx, 20},
    {L"HW_AES", Basic, Ecx, 25},
    {L"HW_AVX", Basic, Ecx, 28},
    {L"HW_FMA3", Basic, Ecx, 12},
    {L"HW_RDRAND", Basic, Ecx, 30},
    {L"HW_AVX2", Structured, Ebx, 5},
    {L"HW_BMI1", Structured, Ebx, 3},
    {L"HW_BMI2", Structured, Ebx, 8},
    {L"HW_ADX", Structured, Ebx, 19},
    {L"HW_MPX", Structured, Ebx, 14},
    {L"HW_SHA", Structured, Ebx, 29},
    {L"HW_RDSEED", Structured, Ebx, 18},
    {L"HW_PREFETCHWT1", Structured, Ecx, 0},
    {L"HW_RDPID", Structured, Ecx, 22},
    {L"HW_AVX512_F", Structured, Ebx, 16},
    {L"HW_AVX512_CD", Structured, Ebx, 28},
    {L"HW_AVX512_PF", Structured, Ebx, 26},
    {L"HW_AVX512_ER", Structured, Ebx, 27},
    {L"HW_AVX512_VL", Structured, Ebx, 31},
    {L"HW_AVX512_BW", Structured, Ebx, 30},
    {L"HW_AVX512_DQ", Structured, Ebx, 17},
    {L"HW_AVX512_IFMA", Structured, Ebx, 21},
    {L"HW_AVX512_VBMI", Structured, Ecx, 1},
    {L"HW_AVX512_VPOPCNTDQ", Structured, Ecx, 14},
    {L"HW_AVX512_4FMAPS", Structured, Edx, 3},
    {L"HW_AVX512_4VNNIW", Structured, Edx, 2},
    {L"HW_AVX512_VNNI", Structured, Ecx, 11},
    {L"HW_AVX512_VBMI2", Structured, Ecx, 6},
    {L"HW_GFNI", Structured, Ecx, 8},
    {L"HW_VAES", Structured, Ecx, 9},
    {L"HW_AVX512_VPCLMUL", Structured, Ecx, 10},
    {L"HW_AVX512_BITALG", Structured, Ecx, 12},
    {L"HW_AVX512_BF16", MoreStructured, Eax, 5},
    {L"HW_x64", Extended, Edx, 29},
    {L"HW_ABM", Extended, Ecx, 5},
    {L"HW_SSE4a", Extended, Ecx, 6},
    {L"HW_FMA4", Extended, Ecx, 16},
    {L"HW_XOP", Extended, Ecx, 11},
};

std::wstring vendorOf(const HardwareUtils::CpuidRegisters& registers)
{
    const std::uint32_t words[] = {registers[Ebx], registers[Edx], registers[Ecx]};
    return fromUTF8String({reinterpret_cast<const char*>(words), sizeof words});
}

} // namespace

namespace HardwareUtils {

CpuidRegisters ReadCpuid(std::uint32_t leaf, std::uint32_t subLeaf)
{
    CpuidRegisters registers{};
    __cpuid_count(leaf, subLeaf, registers[Eax], registers[Ebx], registers[Ecx], registers[Edx]);
    return registers;
}

std::optional<InstructionSet>
GetSIMDInstructionSet(OSArchitecture architecture,
                      const std::function<CpuidRegisters(std::uint32_t, std::uint32_t)>& cpuid)
{
    if (architecture == OSArchitecture::Arm64) {
        kHardwareLog.info(L" Fetching SIMD instructions for Arm Architecture is not supported");
        return InstructionSet{};
    }
    kHardwareLog.info(L"Detecting CPU SIMD instructions for Non Arm Architecture");

    const CpuidRegisters identity = cpuid(kVendorLeaf, 0);
    const std::int64_t highestLeaf = static_cast<std::int32_t>(identity[Eax]);
    const bool hasExtended = cpuid(kHighestExtendedLeaf, 0)[Eax] >= kExtendedLeaf;
    if (highestLeaf < kBasicLeaf && !hasExtended)
        return std::nullopt;

    std::array<CpuidRegisters, PageCount> pages{};
    if (highestLeaf >= kBasicLeaf)
        pages[Basic] = cpuid(kBasicLeaf, 0);
    if (highestLeaf >= kStructuredLeaf) {
        pages[Structured] = cpuid(kStructuredLeaf, 0);
        pages[MoreStructured] = cpuid(kStructuredLeaf, 1);
    }
    if (hasExtended)
        pages[Extended] = cpuid(kExtendedLeaf, 0);

    InstructionSet found{.vendor = vendorOf(identity)};
    for (const Feature& feature : kFeatures) {
        if (pages[feature.page][feature.word] & (1U << feature.bit))
            found.features.emplace_back(feature.name);
    }
    return found;
}

} // namespace HardwareUtils
