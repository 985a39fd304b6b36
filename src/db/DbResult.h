#pragma once

/// A database layer's result code with what was read. The code's zero is success; the value is empty otherwise, unless
/// the operation says that it is not.
template <typename Code, typename Value>
struct DbResult {
    Code status{};
    Value value{};

    bool ok() const noexcept { return status == Code{}; }
};
