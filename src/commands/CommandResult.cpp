#include "commands/CommandResult.h"

#include "core/Enums.h"

#include <iterator>

namespace FelkoHelperUtils {
namespace {

/// Indexed by the result. Clients know these numbers, the gaps and the swapped pair included.
constexpr std::uint16_t kStatusOfResult[] = {
    0,   137, 138, 139, 140, 141, 142, 143, 144, 145, // from 0
    146, 147, 148, 149, 150, 151, 152, 153, 154, 155, // from 10
    187, 156, 157, 158, 159, 160, 161, 164, 165, 166, // from 20
    167, 168, 169, 170, 171, 172, 173, 174, 183, 184, // from 30
    185, 186, 136, 191, 192, 194, 500, 501, 502, 503, // from 40
    504, 506, 505, 507, 508, 509, 175,                // from 50
};

} // namespace

Status mapCommandErrorCode(CommandResult result) noexcept
{
    const std::uint32_t index = toUnderlying(result);
    return index < std::size(kStatusOfResult) ? Status{kStatusOfResult[index]} : Status::CommandFailed;
}

} // namespace FelkoHelperUtils
