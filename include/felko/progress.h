/* What a client sees of a running operation. Valid as C and as C++. */

#ifndef FELKO_PROGRESS_H
#define FELKO_PROGRESS_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/**
 * What a record says. Every operation that was started ends with exactly one final record: completed, cancelled or
 * failed. No record follows it, and by then the operation has stopped changing the product's files and records.
 */
enum FelkoProgressState {
    /** At most one a second, and one more for each product description that arrives. */
    FELKO_PROGRESS_RUNNING = 1,
    FELKO_PROGRESS_COMPLETED = 2,
    FELKO_PROGRESS_CANCELLED = 4,
    /** `code` says why. For a package that failed, `message` is an <errorData> document. */
    FELKO_PROGRESS_FAILED = 8,
    /** `code` and `message` say what is in the way. The operation waits, without limit, to be resumed or cancelled. */
    FELKO_PROGRESS_WAITING = 16,
    /** `message` is an <eventAttributes> document for the client's analytics. The operation goes on. */
    FELKO_PROGRESS_EVENT = 32
};

/** One package. A percentage is -1 until that phase begins, and stays so when the package has no such phase. */
typedef struct FelkoPackageProgress {
    const wchar_t* packageName;
    const wchar_t* packageVersion;
    uint64_t extractSize; /**< Unpacked, in bytes. */
    float downloadPercent;
    float extractPercent;
    float installPercent; /**< Removing and repairing a package are not shown here. */
    uint32_t code;        /**< The status of the latest phase that has one, or 0. */
    const wchar_t* message;
} FelkoPackageProgress;

/** The packages of one module. A percentage is -1 until that phase begins, and 0 when there is no such phase. */
typedef struct FelkoModuleProgress {
    const wchar_t* id;
    uint32_t code;
    uint32_t state;        /**< The state of the whole record. */
    float weightedPercent; /**< The three phases, each by its share of the operation. */
    float downloadPercent;
    float extractPercent;
    float installPercent;
    const wchar_t* message;
} FelkoModuleProgress;

/** The packages of type "core", counted as those of a module are. */
typedef struct FelkoCoreProgress {
    uint32_t code;
    uint32_t state;
    float weightedPercent;
    float downloadPercent;
    float extractPercent;
    float installPercent;
    const wchar_t* message;
} FelkoCoreProgress;

/** The record and all that it points to belong to the library and last only for the call. No text is null. */
typedef struct FelkoProgressInfo {
    const wchar_t* sessionId;
    uint32_t state;       /**< A FelkoProgressState. */
    uint32_t code;        /**< A status; 0 when there is nothing to say. */
    float overallPercent; /**< From 0 to 100. */
    float downloadPercent;
    float installPercent;
    float downloadRate; /**< KiB a second. */
    float extractRate;  /**< KiB a second. */
    uint64_t downloadedBytes;
    float elapsedSeconds; /**< Whole seconds since the operation began. */
    int32_t packageCount;
    const FelkoPackageProgress* packages;
    const wchar_t* message;
    uint64_t downloadSeconds; /**< The time that each phase took, summed over the packages. */
    uint64_t extractSeconds;
    uint64_t installSeconds;
    uint8_t coreMilestone;         /**< 1 once a deferred install has recorded its core packages. */
    const FelkoCoreProgress* core; /**< Null when the operation handles no core package. */
    int32_t moduleCount;
    const FelkoModuleProgress* modules;
} FelkoProgressInfo;

/**
 * Called on a thread of the library that has COM initialised, one record at a time and with no lock held. It may cancel
 * or resume the operation and make queries; within the final record of a check for updates, felkoGetAvailableUpdateInfo
 * answers at once. It cannot start an operation on its session or terminate it, since both wait for the callback to
 * return: there they give FELKO_STATUS_BAD_REQUEST and change nothing.
 */
typedef void (*FelkoProgressCallback)(const FelkoProgressInfo* progress);

#ifdef __cplusplus
}
#define FELKO_ASSERT_LAYOUT(condition) static_assert(condition, #condition)
#else
#define FELKO_ASSERT_LAYOUT(condition) _Static_assert(condition, #condition)
#endif

/* Clients are built separately: a packing option must not move a field. */
FELKO_ASSERT_LAYOUT(offsetof(FelkoPackageProgress, extractSize) == 16);
FELKO_ASSERT_LAYOUT(offsetof(FelkoPackageProgress, code) == 36);
FELKO_ASSERT_LAYOUT(sizeof(FelkoPackageProgress) == 48);
FELKO_ASSERT_LAYOUT(offsetof(FelkoModuleProgress, weightedPercent) == 16);
FELKO_ASSERT_LAYOUT(sizeof(FelkoModuleProgress) == 40);
FELKO_ASSERT_LAYOUT(offsetof(FelkoCoreProgress, weightedPercent) == 8);
FELKO_ASSERT_LAYOUT(sizeof(FelkoCoreProgress) == 32);
FELKO_ASSERT_LAYOUT(offsetof(FelkoProgressInfo, overallPercent) == 16);
FELKO_ASSERT_LAYOUT(offsetof(FelkoProgressInfo, downloadedBytes) == 40);
FELKO_ASSERT_LAYOUT(offsetof(FelkoProgressInfo, packages) == 56);
FELKO_ASSERT_LAYOUT(offsetof(FelkoProgressInfo, message) == 64);
FELKO_ASSERT_LAYOUT(offsetof(FelkoProgressInfo, coreMilestone) == 96);
FELKO_ASSERT_LAYOUT(offsetof(FelkoProgressInfo, core) == 104);
FELKO_ASSERT_LAYOUT(offsetof(FelkoProgressInfo, modules) == 120);
FELKO_ASSERT_LAYOUT(sizeof(FelkoProgressInfo) == 128);

#undef FELKO_ASSERT_LAYOUT

#endif
