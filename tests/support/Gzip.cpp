/*
 * Packs a byte string into one gzip member in memory with a single zlib deflate call; zlib
 * failures are reported as test expectations.
 */
#include "support/Gzip.h"

#include <gtest/gtest.h>

#define ZLIB_CONST
#include <zlib.h>

namespace test {

std::string gzipOf(std::string_view bytes)
{
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    constexpr int kGzipWindowBits = MAX_WBITS + 16;
    constexpr int kMemoryLevel = 9;
    z_stream stream{.next_in = reinterpret_cast<const Bytef*>(bytes.data()),
                    .avail_in = static_cast<uInt>(bytes.size())};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY),
              Z_OK);
    // deflateBound gives the worst-case size, so one Z_FINISH call can end the stream.
    std::string packed(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

} // namespace test
