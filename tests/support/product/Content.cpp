/*
 * Streams bytes from memory, from a file or from a generator behind one interface. A Content holds
 * a size and a function that makes readers; each call of open() gives a reader with its own
 * position, starting at the first byte. Generated content is computed block by block from one
 * shared piece of noise, so its size costs no memory.
 */
#include "support/product/Content.h"

#include "core/FileIO.h"
#include "core/text/Strings.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace test {
namespace {

/// Far beyond the window of deflate and the dictionary of our LZMA2 entries, so that neither sees the repetition.
constexpr std::size_t kNoiseSize = 8 * 1024 * 1024;
constexpr std::size_t kBlockSize = 4096;

// Made at the first use and kept until the program ends, as every generated block copies from it.
const std::string& noise()
{
    static const std::string bytes = randomBytes(kNoiseSize);
    return bytes;
}

/// Noise, then zeros. It begins with its own number, so that no block can stand in for another.
void generateBlock(char* block, std::uint64_t number, unsigned seed, unsigned randomPercent)
{
    const std::size_t noisy = kBlockSize * randomPercent / 100;
    // The noise holds 2048 blocks, and each seed starts 509 blocks further on: block 0 of seed 1
    // begins at 509 * 4096 = 2084864. The offset is a multiple of the block size, so a copy never
    // runs past the end of the noise.
    const std::size_t offset = (number + seed * std::uint64_t{509}) * kBlockSize % kNoiseSize;
    std::memcpy(block, noise().data() + offset, noisy);
    std::memset(block + noisy, 0, kBlockSize - noisy);
    // Blocks 0 and 2048 get the same noise, and this number tells them apart. The seed in the
    // upper half does so for contents that differ in nothing else.
    const std::uint64_t stamp = number ^ (std::uint64_t{seed} << 32);
    std::memcpy(block, &stamp, sizeof stamp);
}

} // namespace

Content::Content(std::string bytes) : size_(bytes.size())
{
    // Copies of the Content and all their readers share one constant string, which lives as long
    // as the last of them.
    open_ = [shared = std::make_shared<const std::string>(std::move(bytes))] {
        return [shared, position = std::size_t{0}](std::span<char> buffer) mutable {
            const std::size_t count = shared->copy(buffer.data(), buffer.size(), position);
            position += count;
            return count;
        };
    };
}

Content Content::ofFile(const std::wstring& path)
{
    const auto unreadable = [path] { return std::runtime_error("cannot read " + toUTF8String(path)); };
    const std::optional<std::uint64_t> size = fileSize(openForReading(path));
    if (!size)
        throw unreadable();
    return {*size, [=] {
                // A std::function must be copyable, so the open file is held by a shared_ptr. Each
                // open() opens the file again.
                return [unreadable, file = std::make_shared<UniqueFile>(openForReading(path)),
                        left = *size](std::span<char> buffer) mutable {
                    // The size was fixed when the Content was made: bytes added to the file later
                    // are not read, and a file that has become shorter makes the reader throw.
                    const std::size_t count = std::min<std::uint64_t>(buffer.size(), left);
                    if (!readExactly(*file, buffer.data(), count))
                        throw unreadable();
                    left -= count;
                    return count;
                };
            }};
}

Content Content::generated(std::uint64_t size, unsigned seed, unsigned randomPercent)
{
    return {size, [=] {
                return [=, position = std::uint64_t{0}](std::span<char> buffer) mutable {
                    const std::size_t count = std::min<std::uint64_t>(buffer.size(), size - position);
                    for (std::size_t done = 0; done < count;) {
                        char block[kBlockSize];
                        generateBlock(block, position / kBlockSize, seed, std::min(randomPercent, 100U));
                        // A read may begin or end inside a block. At position 4000, a buffer of
                        // 200 gets 96 bytes from block 0 and 104 from block 1, so the bytes do not
                        // depend on how the reads are cut.
                        const std::size_t piece = std::min(count - done, kBlockSize - position % kBlockSize);
                        std::memcpy(buffer.data() + done, block + position % kBlockSize, piece);
                        done += piece;
                        position += piece;
                    }
                    return count;
                };
            }};
}

bool Content::equalsFile(const std::wstring& path) const
{
    const UniqueFile file = openForReading(path);
    // Once the sizes agree, the loop below compares every byte, and an empty file equals empty
    // content without a read from it.
    if (fileSize(file) != size_)
        return false;

    std::string expected(std::min<std::uint64_t>(size_, 1024 * 1024), '\0');
    std::string actual = expected;
    const Reader read = open();
    while (const std::size_t count = read(expected)) {
        if (!readExactly(file, actual.data(), count) || std::memcmp(actual.data(), expected.data(), count) != 0)
            return false;
    }
    return true;
}

} // namespace test
