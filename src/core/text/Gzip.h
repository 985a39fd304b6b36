#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

/// Inflates the first gzip member; no bytes give no bytes.
/// Empty when the data is cut, damaged, of another format, or too large for memory.
std::optional<std::string> gunzipString(std::string_view compressed);

enum class GunzipFailure { Damaged, TooLarge };

/// The same, but it stops once the bytes would be more than `largest`, so that a small answer cannot fill memory.
std::variant<std::string, GunzipFailure> gunzipAtMost(std::string_view compressed, std::size_t largest);

/// Inflates the first gzip member piece by piece, as its bytes arrive, into buffers of the caller's. For one thread.
class GzipStream {
public:
    /// Throws std::bad_alloc when there is no memory for it.
    GzipStream();
    ~GzipStream();
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    struct Step {
        std::size_t consumed = 0; ///< Of the input.
        std::size_t produced = 0; ///< Into the output.
    };

    /// Takes what it can of `input` and fills what it can of `output`. Once the member has ended, or has turned out
    /// to be damaged, it takes and gives nothing more.
    Step inflate(std::span<const char> input, std::span<char> output);

    /// The whole member has come, and its checksum and length are right.
    bool hasEnded() const noexcept { return state_ == State::Ended; }
    bool isDamaged() const noexcept { return state_ == State::Damaged; }

private:
    enum class State { Inflating, Ended, Damaged };

    struct Inflater;
    std::unique_ptr<Inflater> inflater_;
    State state_ = State::Inflating;
};
