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

uint32_t felkoSetLogger(void* loggerObject)
{
    if (!loggerObject)
        return toUnderlying(Status::Unexpected);
    getPDMLogger().set(static_cast<yova::AbstractLogger*>(loggerObject));
    return toUnderlying(Status::Success);
}
