/*
 * A console client: felko-client OPERATION REQUEST.xml [--verbose]
 *
 * It loads Felko.dll from its own folder, runs one operation with a progress bar, and cancels it on Ctrl-C.
 * It exits with 0 on success, 1 on a failure, and 2 when it is used wrongly.
 */

#include <felko/felko.h>

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

typedef uint32_t (*CreateSessionFn)(wchar_t**, FelkoLoggerFn, uint32_t);
typedef uint32_t (*TerminateSessionFn)(const wchar_t*);
typedef uint32_t (*OperationFn)(const wchar_t*, const wchar_t*, FelkoProgressCallback);
typedef uint32_t (*ControlProgressFn)(const wchar_t*, int32_t, const wchar_t*);
typedef uint32_t (*UpdateInfoFn)(const wchar_t*, const wchar_t*, wchar_t**);
typedef uint32_t (*LaunchFn)(const void*, const wchar_t*);

enum { EXIT_USAGE = 2, BAR_WIDTH = 40, LARGEST_REQUEST = 1 << 20, LONGEST_LOG_LINE = 4096 };

static const struct {
    const wchar_t* word;
    const char* exportName;
} operations[] = {
    {L"install", "felkoInstallProduct"}, {L"update", "felkoInstallUpdate"},     {L"uninstall", "felkoUnInstallProduct"},
    {L"repair", "felkoRepairProduct"},   {L"download", "felkoDownloadProduct"}, {L"check", "felkoCheckForUpdate"},
    {L"launch", "felkoLaunchProduct"},
};

static HMODULE library;

/* The callbacks run on other threads. They set these events, and the main thread does the rest. */
static HANDLE finished;
static HANDLE cancelWanted;
static uint32_t outcome;

static void (*find(const char* name))(void)
{
    return (void (*)(void))GetProcAddress(library, name);
}

/* Ends the line. The text leaves as UTF-8. */
static void printLine(FILE* stream, const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    char* const utf8 = malloc(size);
    if (utf8 && WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, size, NULL, NULL))
        fprintf(stream, "%s\n", utf8);
    free(utf8);
}

static void printStatus(uint32_t status, const wchar_t* message)
{
    const char* description = "a failure of an install command";
    switch (status) {
#define DESCRIBE(name, number, meaning)                                                                                \
    case number:                                                                                                       \
        description = "FELKO_STATUS_" #name ": " meaning;                                                              \
        break;
        FELKO_STATUSES(DESCRIBE)
    }
    fprintf(stderr, "status %u, %s\n", status, description);
    if (*message)
        printLine(stderr, message);
}

static void onLog(int32_t level, const wchar_t* module, const wchar_t* component, const wchar_t* reserved,
                  const wchar_t* function, const wchar_t* format, ...)
{
    (void)module, (void)reserved, (void)function;
    wchar_t line[LONGEST_LOG_LINE] = {0};
    const int start = _snwprintf(line, LONGEST_LOG_LINE, L"[%d] %.100s: ", level, component);
    va_list arguments;
    va_start(arguments, format);
    _vsnwprintf(line + start, LONGEST_LOG_LINE - start - 1, format, arguments);
    va_end(arguments);
    printLine(stderr, line);
}

static void drawBar(float percent)
{
    char bar[BAR_WIDTH + 1] = {0};
    for (int i = 0; i < BAR_WIDTH; ++i)
        bar[i] = i * 100 < percent * BAR_WIDTH ? '#' : '.';
    printf("\r[%s] %3.0f%% ", bar, percent);
    fflush(stdout);
}

static void onProgress(const FelkoProgressInfo* progress)
{
    switch (progress->state) {
    case FELKO_PROGRESS_RUNNING:
        drawBar(progress->overallPercent);
        break;
    case FELKO_PROGRESS_WAITING:
        /* A client with a window would ask the user here, and then resume or cancel. */
        printStatus(progress->code, progress->message);
        SetEvent(cancelWanted);
        break;
    case FELKO_PROGRESS_COMPLETED:
        drawBar(100);
        puts("done");
        SetEvent(finished);
        break;
    case FELKO_PROGRESS_CANCELLED:
    case FELKO_PROGRESS_FAILED:
        outcome = progress->state == FELKO_PROGRESS_FAILED ? progress->code : FELKO_STATUS_CANCELLED;
        puts("");
        printStatus(outcome, progress->message);
        SetEvent(finished);
        break;
    }
}

static BOOL WINAPI onConsoleSignal(DWORD signal)
{
    return (signal == CTRL_C_EVENT || signal == CTRL_BREAK_EVENT) && SetEvent(cancelWanted);
}

static void waitForOutcome(const wchar_t* session)
{
    const HANDLE events[] = {finished, cancelWanted};
    while (WaitForMultipleObjects(ARRAYSIZE(events), events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1)
        ((ControlProgressFn)find("felkoControlProgress"))(session, FELKO_CONTROL_CANCEL, L"<DriverInfo/>");
}

static uint32_t printUpdates(const wchar_t* session, const wchar_t* request)
{
    wchar_t* updates = NULL;
    const uint32_t status = ((UpdateInfoFn)find("felkoGetAvailableUpdateInfo"))(session, request, &updates);
    if (status == FELKO_STATUS_SUCCESS)
        printLine(stdout, updates);
    free(updates);
    return status;
}

/* Gives the status of the calls. How the operation itself ended is left in `outcome`. */
static uint32_t runInSession(const char* exportName, const wchar_t* request, FelkoLoggerFn log)
{
    wchar_t* session = NULL;
    uint32_t status = ((CreateSessionFn)find("felkoCreateSession"))(&session, log, FELKO_CLIENT_BOOTSTRAPPER);
    if (status != FELKO_STATUS_SUCCESS)
        return status;

    status = ((OperationFn)find(exportName))(session, request, onProgress);
    if (status == FELKO_STATUS_SUCCESS) {
        waitForOutcome(session);
        if (outcome == FELKO_STATUS_SUCCESS && strcmp(exportName, "felkoCheckForUpdate") == 0)
            status = printUpdates(session, request);
    }
    ((TerminateSessionFn)find("felkoTerminateSession"))(session);
    free(session);
    return status;
}

static uint32_t launch(const wchar_t* request, FelkoLoggerFn log)
{
    ((uint32_t(*)(FelkoLoggerFn))find("felkoSetLoggerFnPtr"))(log);
    return ((LaunchFn)find("felkoLaunchProduct"))(NULL, request);
}

/* Null when the UTF-8 file cannot be read. */
static const wchar_t* readRequest(const wchar_t* path)
{
    static char bytes[LARGEST_REQUEST];
    static wchar_t text[LARGEST_REQUEST];
    FILE* const file = _wfopen(path, L"rb");
    if (!file)
        return NULL;
    fread(bytes, 1, sizeof bytes - 1, file);
    const bool whole = feof(file);
    fclose(file);
    return whole && MultiByteToWideChar(CP_UTF8, 0, bytes, -1, text, LARGEST_REQUEST) ? text : NULL;
}

static const char* exportFor(const wchar_t* word)
{
    for (size_t i = 0; i < ARRAYSIZE(operations); ++i) {
        if (wcscmp(word, operations[i].word) == 0)
            return operations[i].exportName;
    }
    return NULL;
}

int wmain(int argc, wchar_t** argv)
{
    const bool verbose = argc == 4 && wcscmp(argv[3], L"--verbose") == 0;
    const char* const exportName = argc == 3 || verbose ? exportFor(argv[1]) : NULL;
    if (!exportName) {
        fputs("usage: felko-client install|update|uninstall|repair|download|check|launch REQUEST.xml [--verbose]\n",
              stderr);
        return EXIT_USAGE;
    }
    const wchar_t* const request = readRequest(argv[2]);
    library = LoadLibraryExW(L"Felko.dll", NULL, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!request || !library) {
        fputs(request ? "Felko.dll cannot be loaded\n" : "the request file cannot be read\n", stderr);
        return EXIT_USAGE;
    }

    finished = CreateEventW(NULL, TRUE, FALSE, NULL);
    cancelWanted = CreateEventW(NULL, FALSE, FALSE, NULL);
    SetConsoleCtrlHandler(onConsoleSignal, TRUE);

    const FelkoLoggerFn log = verbose ? onLog : NULL;
    const uint32_t status =
        strcmp(exportName, "felkoLaunchProduct") == 0 ? launch(request, log) : runInSession(exportName, request, log);
    if (status != FELKO_STATUS_SUCCESS)
        printStatus(status, L"");
    FreeLibrary(library);
    return status == FELKO_STATUS_SUCCESS && outcome == FELKO_STATUS_SUCCESS ? EXIT_SUCCESS : EXIT_FAILURE;
}
