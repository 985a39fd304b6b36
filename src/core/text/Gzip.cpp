#include "core/text/Gzip.h"

#include "core/ScopeExit.h"

#include <limits>
#include <new>

#define ZLIB_CONST
#include <zlib.h>

namespace {

constexpr int kGzipOnlyWindowBits = MAX_WBITS + 16;
constexpr uInt kBlockSize = 64 * 1024;

std::optional<std::string> inflateAll(z_stream& stream)
{
    std::string bytes;
    int result = Z_OK;
    while (result == Z_OK) {
        const std::size_t filled = bytes.size();
        bytes.resize(filled + kBlockSize);
        stream.next_out = reinterpret_cast<Bytef*>(bytes.data() + filled);
        stream.avail_out = kBlockSize;
        result = inflate(&stream, Z_SYNC_FLUSH);
        bytes.resize(bytes.size() - stream.avail_out);
    }
    if (result != Z_STREAM_END)
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<std::string> gunzipString(std::string_view compressed)
{
    if (compressed.empty())
        return std::string();

    z_stream stream{.next_in = reinterpret_cast<const Bytef*>(compressed.data()),
                    .avail_in = static_cast<uInt>(compressed.size())};
    if (compressed.size() > std::numeric_limits<uInt>::max() || inflateInit2(&stream, kGzipOnlyWindowBits) != Z_OK)
        return std::nullopt;
    const ScopeExit end([&] { inflateEnd(&stream); });

    try {
        return inflateAll(stream);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}
