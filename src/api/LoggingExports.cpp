#include "core/Enums.h"
#include "core/Status.h"
#include "core/log/LogChannel.h"
#include "core/log/LoggerHolder.h"

#include <felko/felko.h>

uint32_t felkoSetLoggerFnPtr(FelkoLoggerFn logFunction)
{
    setLogFunction(logFunction);
    return toUnderlying(Status::Success);
}

uint32_t felkoSetLogger(FelkoLogger* logger)
{
    if (!logger)
        return toUnderlying(Status::Unexpected);
    getPDMLogger().set(reinterpret_cast<yova::AbstractLogger*>(logger));
    return toUnderlying(Status::Success);
}
