/* Felko: installs, updates, repairs, uninstalls and launches desktop products. Valid as C and as C++. */

#ifndef FELKO_FELKO_H
#define FELKO_FELKO_H

#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Receives one log line, on any thread. In the printf-style format, "%s" takes a wide text. No text is null. */
typedef void (*FelkoLoggerFn)(int32_t level, const wchar_t* module, const wchar_t* component, const wchar_t* reserved,
                              const wchar_t* function, const wchar_t* format, ...);

/** Sets the log function for the whole process; null switches logging off. Returns 0. */
uint32_t felkoSetLoggerFnPtr(FelkoLoggerFn logFunction);

/** Lends a logger object to the package downloads. Returns 0, or 101 for null. */
uint32_t felkoSetLogger(void* loggerObject);

#ifdef __cplusplus
}
#endif

#endif
