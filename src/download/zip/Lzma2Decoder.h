#pragma once

#include <lzma/Lzma2Dec.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

/// Decodes the LZMA2 stream of one archive entry as it is read, in no more memory than its dictionary needs.
class Lzma2Decoder {
public:
    /// Takes decoded bytes. False stops the decoding.
    using Sink = std::function<bool(std::string_view)>;

    /// The size that an entry's local extra field declares. Empty when it is not a plain decimal number, or too large
    /// to work with.
    static std::optional<std::uint64_t> parseDeclaredSize(std::string_view extraField) noexcept;
    static bool isValidProperty(std::uint8_t property) noexcept;

    Lzma2Decoder(std::uint8_t property, std::uint64_t declaredSize) noexcept;
    Lzma2Decoder(const Lzma2Decoder&) = delete;
    Lzma2Decoder& operator=(const Lzma2Decoder&) = delete;
    ~Lzma2Decoder();

    std::uint64_t bufferSize() const noexcept { return state_.decoder.dicBufSize; }

    /// Must succeed before anything is decoded. It may be tried again.
    bool allocate() noexcept;

    /// False when the stream is damaged or far longer than declared, and when the sink refuses.
    bool decode(std::string_view input, const Sink& sink);

    /// The end mark has been seen, or at least all that was declared.
    bool isComplete() const noexcept { return ended_ || decodedSize_ >= declaredSize_; }

private:
    std::uint8_t property_;
    std::uint64_t declaredSize_;
    std::uint64_t decodedSize_ = 0;
    bool ended_ = false;
    std::unique_ptr<Byte[]> buffer_;
    CLzma2Dec state_{};
};
