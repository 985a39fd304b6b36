#include "core/log/LogChannel.h"

#include <atomic>

namespace {

constinit std::atomic<LoggerFnPtr> clientFunction = nullptr;

} // namespace

void setLogFunction(LoggerFnPtr function) noexcept
{
    clientFunction = function;
}

LoggerFnPtr logFunction() noexcept
{
    return clientFunction;
}
