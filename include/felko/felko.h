/*
 * Felko downloads, installs, updates, repairs, uninstalls and launches desktop products.
 * This header is all that a client needs. It is valid as C and as C++.
 *
 * Texts
 *     All texts are UTF-16 and end in a zero. The library reads those that it is given only during the call.
 *     A text that it hands out through a `wchar_t**` belongs to the client, who frees it with the `free` of msvcrt.dll.
 *     That is the plain `free` of a MinGW program; a client on another C runtime must look it up with GetProcAddress.
 *
 * Buffers
 *     A size counts characters, the final zero included. When a buffer is too small, the call returns
 *     FELKO_STATUS_BUFFER_TOO_SMALL, leaves the buffer alone and writes the size that it needs. Success writes that
 *     size too, except in felkoGetProductInstalledVersions.
 *
 * Results
 *     Every function returns a FelkoStatus. A null pointer gives FELKO_STATUS_BAD_REQUEST unless it is allowed below.
 *
 * Threads
 *     Any thread may call any function; the calls take turns. A call that waits, for an operation or for another
 *     session to end, lets others pass meanwhile. Progress and most log lines arrive on the library's own threads.
 *
 * The client's manifest
 *     It must list Windows 10 under supportedOS. Otherwise Windows calls itself 6.2, and a product that asks for more
 *     is refused with FELKO_STATUS_OS_NOT_SUPPORTED.
 *
 * Unloading
 *     Terminate the session before freeing the library.
 */

#ifndef FELKO_FELKO_H
#define FELKO_FELKO_H

#include "progress.h"
#include "status.h"

#include <stdbool.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

enum FelkoLogLevel {
    FELKO_LOG_TRACE = 10,
    FELKO_LOG_DEBUG = 20,
    FELKO_LOG_INFO = 30,
    FELKO_LOG_WARN = 40,  /**< A failure that the operation survives. */
    FELKO_LOG_ERROR = 50, /**< A failure of the current step. */
    FELKO_LOG_FATAL = 60  /**< A failure that ends the operation. */
};

/**
 * Receives one log line, on any thread and on several at once. It must not call into the library.
 * The format is that of _vsnwprintf, in which "%s" takes a wide text. No text is null.
 */
typedef void (*FelkoLoggerFn)(int32_t level, const wchar_t* module, const wchar_t* component, const wchar_t* reserved,
                              const wchar_t* function, const wchar_t* format, ...);

/**
 * A logger object: a pointer to a table of 28 functions, as a C++ object with 28 virtual functions and no virtual
 * destructor has. Each function takes the object first. The library calls only these, under the rules of FelkoLoggerFn:
 *
 *     slots 1, 3, 5 (trace, debug, info)    void (FelkoLogger*, const wchar_t* format, ...)
 *     slots 7, 9 (warn, error)              void (FelkoLogger*, const wchar_t* function, const wchar_t* format, ...)
 */
typedef struct FelkoLogger {
    void (*const* functions)(void);
} FelkoLogger;

/** Sets the log function for the whole process. Null switches logging off. */
uint32_t felkoSetLoggerFnPtr(FelkoLoggerFn logFunction);

/**
 * Lends the package downloads a logger object, which must outlive every session.
 * Null gives FELKO_STATUS_UNEXPECTED.
 */
uint32_t felkoSetLogger(FelkoLogger* logger);

/** The kind of client. In the first two modes, every product of an install or update must name its media folder. */
enum FelkoClientMode {
    FELKO_CLIENT_DEPLOYMENT = 0,        /**< For an administrator. By default an uninstall keeps users' preferences. */
    FELKO_CLIENT_STANDALONE = 1,        /**< For the person at the machine, by default in their language. */
    FELKO_CLIENT_DESKTOP = 2,           /**< Online. The only one for which no requirement script is run. */
    FELKO_CLIENT_REMOTE_DEPLOYMENT = 3, /**< Online, for an administrator. Preferences are kept as in mode 0. */
    FELKO_CLIENT_BOOTSTRAPPER = 4       /**< Online. */
};

/**
 * Opens the machine's one session, and hands out its id. While another is open, in any process, the call tries for 30
 * seconds and then gives FELKO_STATUS_ENGINE_BUSY. The log function replaces the one that was set, also when it is
 * null.
 */
uint32_t felkoCreateSession(wchar_t** sessionId, FelkoLoggerFn logFunction, uint32_t clientMode);

/**
 * Waits for the running operation and its final record, and closes the session. It does not cancel the operation, and
 * other calls pass while it waits, so the operation can still be cancelled or resumed. An unknown id gives
 * FELKO_STATUS_UNKNOWN_SESSION, and still removes the files that announce a session to other programs: that is how a
 * client clears up after a session whose process died.
 */
uint32_t felkoTerminateSession(const wchar_t* sessionId);

/*
 * Operations. Each checks its request (docs/driver-xml.md), waits for the session's running operation, and starts.
 * Success says only that: the outcome is the final record that the callback receives. After a failure no record comes.
 */

/** Installs a product and its dependencies, from media folders or online. Over an installed build it updates. */
uint32_t felkoInstallProduct(const wchar_t* sessionId, const wchar_t* driverXml, FelkoProgressCallback callback);

/** Updates an installed product from a media folder. */
uint32_t felkoInstallUpdate(const wchar_t* sessionId, const wchar_t* driverXml, FelkoProgressCallback callback);

/** Removes a product, and those of its dependencies that no other product needs. */
uint32_t felkoUnInstallProduct(const wchar_t* sessionId, const wchar_t* driverXml, FelkoProgressCallback callback);

/** Makes a product's registry entries, shortcuts and the like anew. It does not restore files. */
uint32_t felkoRepairProduct(const wchar_t* sessionId, const wchar_t* driverXml, FelkoProgressCallback callback);

/** Fills media folders with a product and its dependencies, and installs nothing. */
uint32_t felkoDownloadProduct(const wchar_t* sessionId, const wchar_t* driverXml, FelkoProgressCallback callback);

/** Asks the catalogue for newer builds of the installed products. felkoGetAvailableUpdateInfo has the answer. */
uint32_t felkoCheckForUpdate(const wchar_t* sessionId, const wchar_t* driverXml, FelkoProgressCallback callback);

/**
 * Waits for the running operation, and hands out the updates that it found as a <DriverInfo> document.
 * FELKO_STATUS_NO_UPDATE_CHECK unless the session's last operation was a check for updates.
 */
uint32_t felkoGetAvailableUpdateInfo(const wchar_t* sessionId, const wchar_t* driverXml, wchar_t** updatesXml);

enum FelkoControlRequest {
    FELKO_CONTROL_CANCEL = 2, /**< Ignored once a rollback has begun. */
    FELKO_CONTROL_RESUME = 3  /**< For an operation that waits for the user. It takes on the request's settings. */
};

/** Steers the running operation, without waiting for it. The request may be as short as "<DriverInfo/>". */
uint32_t felkoControlProgress(const wchar_t* sessionId, int32_t request, const wchar_t* driverXml);

/*
 * Queries. They need no session. `reserved` is never read.
 */

/** Writes 1 or 0. Before the first install there is no database, which gives FELKO_STATUS_DATABASE_ERROR. */
uint32_t felkoGetProductInstallStatus(const void* reserved, const wchar_t* driverXml, uint32_t* installed);

/** Always writes false. */
uint32_t felkoGetProductInstallDirIsMoved(const void* reserved, const wchar_t* driverXml, bool* moved);

/** The installed versions, separated by commas. To learn the size, pass a null buffer and a size of 0. */
uint32_t felkoGetProductInstalledVersions(const void* reserved, const wchar_t* driverXml, wchar_t* buffer,
                                          int32_t* size);

/** Starts the product as the signed-in user, or failing that as this process's user, and does not wait for it. */
uint32_t felkoLaunchProduct(const void* reserved, const wchar_t* driverXml);

/** The program that a launch would start, or an app package's launch URI. Empty when the product has none. */
uint32_t felkoGetProductLaunchPath(const wchar_t* driverXml, wchar_t* buffer, uint32_t* size);

/** The products that depend on this one, as a <ProductInfo> document. The count is written even if the text is not. */
uint32_t felkoGetProductReferenceInfo(const wchar_t* driverXml, wchar_t* buffer, uint32_t* size, uint32_t* count);

/** The installed products as a <ProductsInfo> document: all, or only those that no other product depends on. */
uint32_t felkoGetInstalledProductsList(bool topLevelOnly, wchar_t* buffer, uint32_t* size);

/** False when an administrator has suppressed updates on this machine. */
uint32_t felkoAreUpdatesEnabled(bool* enabled);

/**
 * Looks for the running programs that a <ConflictingProcesses> document describes and, if asked to, stops those that it
 * marks as safe to stop. Hands out an <errorData> document that names them, or an empty text when there are none.
 */
uint32_t felkoCheckAndReportConflictingProcess(const wchar_t* conflictXml, wchar_t** reportXml, bool terminate);

#ifdef __cplusplus
}
#endif

#endif
