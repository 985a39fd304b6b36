#pragma once

#include <cstdint>

/// The most that one small document from a server may hold, both as it arrives and once it is inflated: a product
/// description, validation data, a download manifest, an update description or a catalogue. Real ones stay far below
/// it. Without a bound, an endless answer, or a small one that inflates to gigabytes, would take memory or disk
/// without end.
inline constexpr std::uint64_t kLargestDocument = 64ULL * 1024 * 1024;
