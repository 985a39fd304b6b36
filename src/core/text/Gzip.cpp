#include "core/text/Gzip.h"

#include "core/ScopeExit.h"

#include <cstdint>
#include <limits>
#include <new>

#define ZLIB_CONST
#include <zlib.h>

namespace {

constexpr int kGzipOnlyWindowBits = MAX_WBITS + 16;
constexpr uInt kBlockSize = 64 * 1024;

std::variant<std::string, GunzipFailure> inflateAll(z_stream& stream, std::size_t largest)
{
    std::string bytes;
    int result = Z_OK;
    while (result == Z_OK) {
        if (bytes.size() > largest)
            return GunzipFailure::TooLarge;
        const std::size_t filled = bytes.size();
        bytes.resize(filled + kBlockSize);
        stream.next_out = reinterpret_cast<Bytef*>(bytes.data() + filled);
        stream.avail_out = kBlockSize;
        result = inflate(&stream, Z_SYNC_FLUSH);
        bytes.resize(bytes.size() - stream.avail_out);
    }
    if (result != Z_STREAM_END)
        return GunzipFailure::Damaged;
    if (bytes.size() > largest)
        return GunzipFailure::TooLarge;
    return bytes;
}

} // namespace

std::optional<std::string> gunzipString(std::string_view compressed)
{
    std::variant<std::string, GunzipFailure> inflated = gunzipAtMost(compressed, SIZE_MAX);
    if (std::string* bytes = std::get_if<std::string>(&inflated))
        return std::move(*bytes);
    return std::nullopt;
}

std::variant<std::string, GunzipFailure> gunzipAtMost(std::string_view compressed, std::size_t largest)
{
    if (compressed.empty())
        return std::string();

    z_stream stream{.next_in = reinterpret_cast<const Bytef*>(compressed.data()),
                    .avail_in = static_cast<uInt>(compressed.size())};
    if (compressed.size() > std::numeric_limits<uInt>::max() || inflateInit2(&stream, kGzipOnlyWindowBits) != Z_OK)
        return GunzipFailure::Damaged;
    const ScopeExit end([&] { inflateEnd(&stream); });

    try {
        return inflateAll(stream, largest);
    } catch (const std::bad_alloc&) {
        return GunzipFailure::Damaged;
    }
}
