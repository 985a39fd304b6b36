#pragma once

#include "core/Status.h"

#include <exception>
#include <string>
#include <utility>

namespace JV {

/// A failure, on its way to an export's result or to a run's final record.
class CException : public std::exception {
public:
    explicit CException(Status code) noexcept : code_(code) {}
    CException(std::wstring message, Status code) noexcept : code_(code), message_(std::move(message)) {}

    Status code() const noexcept { return code_; }
    const std::wstring& message() const noexcept { return message_; }

private:
    Status code_;
    std::wstring message_;
};

/// Stop: the run was cancelled or has already failed, so there is nothing more to report.
class EException : public std::exception {};

/// Retry: the task goes back to the head of its queue.
class RException : public std::exception {};

/// Undo: the run must be rolled back.
class UException : public std::exception {};

} // namespace JV
