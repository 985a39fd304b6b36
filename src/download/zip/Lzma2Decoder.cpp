#include "download/zip/Lzma2Decoder.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

/// How far a stream may run past its declared size.
constexpr std::uint64_t kSizeTolerance = 64 * 1024;
constexpr std::uint8_t kLargestProperty = 40;
constexpr std::uint64_t kLargestPiece = 1024 * 1024;

constexpr ISzAlloc kHeap{[](ISzAllocPtr, std::size_t size) { return std::malloc(size); },
                         [](ISzAllocPtr, void* block) { std::free(block); }};

std::uint64_t dictionarySize(std::uint8_t property) noexcept
{
    if (property >= kLargestProperty)
        return std::numeric_limits<std::uint32_t>::max();
    return std::uint64_t{2U | (property & 1U)} << (property / 2 + 11);
}

} // namespace

std::optional<std::uint64_t> Lzma2Decoder::parseDeclaredSize(std::string_view extraField) noexcept
{
    // The digits end at the first zero byte. Anything else in them is damage, and reading it as a smaller size
    // would let a cut entry pass for a whole one, since this format has no CRC to tell.
    const std::string_view digits = extraField.substr(0, extraField.find('\0'));
    std::uint64_t size = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    if (error != std::errc{} || end != digits.data() + digits.size() ||
        size > std::numeric_limits<std::uint64_t>::max() - kSizeTolerance)
        return std::nullopt;
    return size;
}

bool Lzma2Decoder::isValidProperty(std::uint8_t property) noexcept
{
    return property <= kLargestProperty;
}

Lzma2Decoder::Lzma2Decoder(std::uint8_t property, std::uint64_t declaredSize) noexcept
    : property_(property), declaredSize_(declaredSize)
{
    // A buffer below the dictionary's size is safe only because decode() never lets such a one wrap around.
    state_.decoder.dicBufSize =
        std::min(std::max(dictionarySize(property), kLargestPiece), declaredSize + kSizeTolerance);
}

Lzma2Decoder::~Lzma2Decoder()
{
    Lzma2Dec_FreeProbs(&state_, &kHeap);
}

bool Lzma2Decoder::allocate() noexcept
{
    buffer_.reset(new (std::nothrow) Byte[bufferSize()]);
    if (!buffer_ || Lzma2Dec_AllocateProbs(&state_, property_, &kHeap) != SZ_OK)
        return false;
    state_.decoder.dic = buffer_.get();
    Lzma2Dec_Init(&state_);
    return true;
}

bool Lzma2Decoder::decode(std::string_view input, const Sink& sink)
{
    if (ended_)
        return false;

    SizeT& position = state_.decoder.dicPos;
    for (;;) {
        const std::uint64_t allowed = declaredSize_ + kSizeTolerance - decodedSize_;
        if (allowed == 0)
            return false;
        if (position == bufferSize())
            position = 0;

        const SizeT start = position;
        const SizeT limit = start + std::min({bufferSize() - start, allowed, kLargestPiece});
        SizeT consumed = input.size();
        ELzmaStatus status{};
        if (Lzma2Dec_DecodeToDic(&state_, limit, reinterpret_cast<const Byte*>(input.data()), &consumed,
                                 LZMA_FINISH_ANY, &status) != SZ_OK)
            return false;

        const std::string_view decoded(reinterpret_cast<const char*>(buffer_.get()) + start, position - start);
        input.remove_prefix(consumed);
        decodedSize_ += decoded.size();
        ended_ = status == LZMA_STATUS_FINISHED_WITH_MARK;
        if (!decoded.empty() && !sink(decoded))
            return false;

        // At the limit the decoder may still hold output, though it has taken all the input.
        if (ended_ || (input.empty() && position < limit))
            return true;
        if (consumed == 0 && decoded.empty())
            return false;
    }
}
