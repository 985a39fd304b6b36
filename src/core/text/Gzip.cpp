#include "core/text/Gzip.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#define ZLIB_CONST
#include <zlib.h>

namespace {

constexpr int kGzipOnlyWindowBits = MAX_WBITS + 16;
constexpr std::size_t kBlockSize = 64 * 1024;

/// zlib counts in 32 bits.
constexpr std::size_t kLargestStep = std::numeric_limits<uInt>::max();

} // namespace

struct GzipStream::Inflater {
    Inflater()
    {
        if (inflateInit2(&stream, kGzipOnlyWindowBits) != Z_OK)
            throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&stream); }

    z_stream stream{};
};

GzipStream::GzipStream() : inflater_(std::make_unique<Inflater>()) {}

GzipStream::~GzipStream() = default;

GzipStream::Step GzipStream::inflate(std::span<const char> input, std::span<char> output)
{
    if (state_ != State::Inflating || output.empty())
        return {};

    z_stream& stream = inflater_->stream;
    stream.next_in = reinterpret_cast<const Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(std::min(input.size(), kLargestStep));
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(std::min(output.size(), kLargestStep));
    const uInt offered = stream.avail_in;
    const uInt room = stream.avail_out;

    // Z_BUF_ERROR only says that nothing could be done with what was given, which the caller sees in the step.
    const int result = ::inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END)
        state_ = State::Ended;
    else if (result != Z_OK && result != Z_BUF_ERROR)
        state_ = State::Damaged;
    return {offered - stream.avail_in, room - stream.avail_out};
}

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

    try {
        GzipStream gzip;
        std::string bytes;
        std::span<const char> rest = compressed;
        while (!gzip.hasEnded()) {
            if (bytes.size() > largest)
                return GunzipFailure::TooLarge;
            const std::size_t filled = bytes.size();
            bytes.resize(filled + kBlockSize);
            const GzipStream::Step step = gzip.inflate(rest, std::span(bytes).subspan(filled));
            bytes.resize(filled + step.produced);
            rest = rest.subspan(step.consumed);
            if (gzip.isDamaged() || (step.consumed == 0 && step.produced == 0))
                return GunzipFailure::Damaged;
        }
        if (bytes.size() > largest)
            return GunzipFailure::TooLarge;
        return bytes;
    } catch (const std::bad_alloc&) {
        return GunzipFailure::Damaged;
    }
}
