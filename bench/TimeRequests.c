/*
 * Runs requests through Felko.dll, as a client would, and times them. scripts/bench runs it.
 *
 * Usage: time-requests [--log] OPERATION REQUEST.xml [OPERATION REQUEST.xml]...
 * With --log, the library's log goes to the standard error, each line after the milliseconds since the start. The
 * operation is "install" or "uninstall". Each request runs in a session of its own, one after the other. Prints
 * one line for each, "<operation> <milliseconds>", and then "peak <MiB>", the largest working set of the process.
 * Exits with 1 at the first request that fails.
 */

#include <felko/felko.h>

#include <windows.h>

#include <psapi.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

enum { LONGEST_LOG_LINE = 4096 };

typedef uint32_t (*CreateSessionFn)(wchar_t**, FelkoLoggerFn, uint32_t);
typedef uint32_t (*TerminateSessionFn)(const wchar_t*);
typedef uint32_t (*OperationFn)(const wchar_t*, const wchar_t*, FelkoProgressCallback);

static HANDLE finished;
static uint32_t outcome;
static LARGE_INTEGER frequency, startTime;

static double millisecondsSince(LARGE_INTEGER start)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return 1000.0 * (now.QuadPart - start.QuadPart) / frequency.QuadPart;
}

static void onLog(int32_t level, const wchar_t* module, const wchar_t* component, const wchar_t* reserved,
                  const wchar_t* function, const wchar_t* format, ...)
{
    (void)level, (void)module, (void)reserved;
    wchar_t line[LONGEST_LOG_LINE] = {0};
    va_list arguments;
    va_start(arguments, format);
    _vsnwprintf(line, LONGEST_LOG_LINE - 1, format, arguments);
    va_end(arguments);
    fprintf(stderr, "%9.1f %ls %ls: %ls\n", millisecondsSince(startTime), component, function, line);
}

static void onProgress(const FelkoProgressInfo* progress)
{
    if (progress->state == FELKO_PROGRESS_COMPLETED || progress->state == FELKO_PROGRESS_CANCELLED ||
        progress->state == FELKO_PROGRESS_FAILED) {
        outcome = progress->state == FELKO_PROGRESS_COMPLETED ? FELKO_STATUS_SUCCESS : progress->code;
        SetEvent(finished);
    }
}

/* The UTF-8 file as UTF-16, or null. It lives as long as the process. */
static const wchar_t* readRequest(const wchar_t* path)
{
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    LARGE_INTEGER size = {0};
    DWORD read = 0;
    char* const bytes = GetFileSizeEx(file, &size) && size.QuadPart < INT32_MAX ? malloc(size.QuadPart + 1) : NULL;
    wchar_t* text = bytes && ReadFile(file, bytes, (DWORD)size.QuadPart, &read, NULL) && read == size.QuadPart
                        ? calloc(size.QuadPart + 1, sizeof(wchar_t))
                        : NULL;
    CloseHandle(file);
    if (text && size.QuadPart && !MultiByteToWideChar(CP_UTF8, 0, bytes, read, text, read)) {
        free(text);
        text = NULL;
    }
    free(bytes);
    return text;
}

/* The status of the calls, or else how the operation ended. */
static uint32_t run(HMODULE library, OperationFn operation, const wchar_t* request, FelkoLoggerFn log)
{
    wchar_t* session = NULL;
    uint32_t status = ((CreateSessionFn)(void (*)(void))GetProcAddress(library, "felkoCreateSession"))(
        &session, log, FELKO_CLIENT_BOOTSTRAPPER);
    if (status != FELKO_STATUS_SUCCESS)
        return status;
    ResetEvent(finished);
    status = operation(session, request, onProgress);
    if (status == FELKO_STATUS_SUCCESS) {
        WaitForSingleObject(finished, INFINITE);
        status = outcome;
    }
    ((TerminateSessionFn)(void (*)(void))GetProcAddress(library, "felkoTerminateSession"))(session);
    free(session);
    return status;
}

int wmain(int argc, wchar_t** argv)
{
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&startTime);
    const bool logging = argc > 1 && wcscmp(argv[1], L"--log") == 0;
    argc -= logging;
    argv += logging;
    const HMODULE library =
        LoadLibraryExW(L"Felko.dll", NULL, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (argc < 3 || argc % 2 == 0 || !library) {
        fputs(library ? "usage: time-requests install|uninstall REQUEST.xml...\n" : "Felko.dll cannot be loaded\n",
              stderr);
        return 2;
    }
    finished = CreateEventW(NULL, TRUE, FALSE, NULL);

    for (int argument = 1; argument < argc; argument += 2) {
        const bool install = wcscmp(argv[argument], L"install") == 0;
        const OperationFn operation = (OperationFn)(void (*)(void))GetProcAddress(
            library, install ? "felkoInstallProduct" : "felkoUnInstallProduct");
        const wchar_t* const request = readRequest(argv[argument + 1]);
        if (!request || (!install && wcscmp(argv[argument], L"uninstall") != 0)) {
            fprintf(stderr, "%ls cannot be read, or %ls is no operation\n", argv[argument + 1], argv[argument]);
            return 2;
        }

        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        const uint32_t status = run(library, operation, request, logging ? onLog : NULL);
        const double milliseconds = millisecondsSince(start);
        if (status != FELKO_STATUS_SUCCESS) {
            fprintf(stderr, "%ls %ls failed with status %u\n", argv[argument], argv[argument + 1], status);
            return 1;
        }
        printf("%ls %.0f\n", argv[argument], milliseconds);
        fflush(stdout);
    }

    PROCESS_MEMORY_COUNTERS memory = {.cb = sizeof memory};
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    printf("peak %.0f\n", memory.PeakWorkingSetSize / 1048576.0);
    FreeLibrary(library);
    return 0;
}
