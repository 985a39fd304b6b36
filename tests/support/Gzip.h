#pragma once

#include <string>
#include <string_view>

namespace test {

/// The bytes as one gzip member, packed as tightly as zlib can.
std::string gzipOf(std::string_view bytes);

} // namespace test
