/* What an export returns, and what a progress record's code says. Valid as C and as C++. */

#ifndef FELKO_STATUS_H
#define FELKO_STATUS_H

/**
 * Every status, as X(name, number, meaning), so that a client can build a table of its own from it.
 * A number from 137 to 194 that is missing here is a failure of an install command.
 */
/* clang-format off */
#define FELKO_STATUSES(X)                                                                                              \
    X(SUCCESS, 0, "The call succeeded. For an operation: it has started")                                              \
    X(UNEXPECTED, 101,                                                                                                 \
      "An unexpected failure; also a product to uninstall that is not installed, or a missing launch path")            \
    X(UNKNOWN_SESSION, 102, "No session has this id")                                                                  \
    X(BAD_REQUEST, 103,                                                                                                \
      "A null argument, a request that fails a check, or a call that the progress callback may not make")              \
    X(DATABASE_ERROR, 105, "The product database is missing, or cannot be read or written")                            \
    X(XML_ERROR, 106, "An XML document or a stored manifest cannot be read or written")                                \
    X(BAD_METADATA, 107, "Application.json is missing or unsound, or a package's condition cannot be evaluated")       \
    X(ENGINE_BUSY, 108, "Another session is open on this machine")                                                     \
    X(THREAD_START_FAILED, 110, "A thread cannot be started")                                                          \
    X(PRODUCT_NOT_INSTALLED, 111, "The product is not installed")                                                      \
    X(DOWNLOAD_FAILED, 113, "A download failed for a reason that has no status of its own")                            \
    X(ASSET_EXTRACTION_FAILED, 114, "A downloaded asset cannot be unpacked")                                           \
    X(UNEXPECTED_PUBLISHER, 115, "A downloaded program is signed by somebody else")                                    \
    X(DOWNLOAD_WRITE_FAILED, 116, "A download cannot be written to its folder")                                        \
    X(SEGMENT_VALIDATION_FAILED, 117, "Downloaded bytes do not match their published digests")                         \
    X(SERVER_UNREACHABLE, 118, "The server cannot be reached; the operation may wait for the user")                    \
    X(CONNECTION_FAILED, 119, "The connection broke or timed out; the operation may wait for the user")                \
    X(DOWNLOAD_DISK_FULL, 120, "The disk filled up during a download")                                                 \
    X(DOWNLOAD_ACCESS_DENIED, 121, "Access was denied during a download")                                              \
    X(FILE_PART_NOT_SUPPORTED, 122, "The server cannot send the part of the file that was asked for")                  \
    X(BAD_DOWNLOAD_INPUT, 123, "A download's address or headers are unusable")                                         \
    X(PROXY_AUTHENTICATION_REQUIRED, 124, "The proxy wants credentials; the operation may wait for the user")          \
    X(DOWNLOAD_NOT_FOUND, 125, "The server does not have the file")                                                    \
    X(BAD_DOWNLOAD_MANIFEST, 126, "A package's address or validation data is unusable")                                \
    X(EXTRACTION_FAILED, 127, "A package's archive cannot be unpacked")                                                \
    X(PACKAGE_NOT_GENUINE, 128, "No archive arrived, or it does not hold the expected manifest")                       \
    X(CANCELLED, 129, "The client cancelled the operation")                                                            \
    X(NOTHING_TO_PROCESS, 130, "All is installed already, or other products still need the product to uninstall")      \
    X(CONFLICTING_PROCESSES, 131, "Programs of the product are running; the operation waits for the user")             \
    X(INSTALL_FOLDER_IS_ROOT, 132, "The install folder is the root of a drive")                                        \
    X(DISK_FULL, 133, "Too little free space to install; the message holds the needed and the free size")              \
    X(STORED_MANIFEST_ALTERED, 134, "A stored manifest does not match its digest; only ever written to the log")       \
    X(BASE_VERSION_NOT_INSTALLED, 135, "No product of this base version is installed")                                 \
    X(COMMAND_FAILED, 136, "An install command failed for a reason that has no status of its own")                     \
    X(BAD_COMMAND_ARGUMENT, 137, "An install command lacks an argument, or its target is not a full path")             \
    X(BUFFER_TOO_SMALL, 138, "The caller's buffer is too small; from an operation, memory ran out")                    \
    X(BAD_PACKAGE_MANIFEST, 139, "A package's manifest is missing, unreadable, or that of another package")            \
    X(SOURCE_MISSING, 143, "A file or folder to install is missing")                                                   \
    X(TARGET_UNUSABLE, 145, "A file stands where a folder is needed")                                                  \
    X(MOVE_FAILED, 146, "A file or folder cannot be moved into place")                                                 \
    X(COPY_FAILED, 147, "A file cannot be copied")                                                                     \
    X(FOLDER_DELETE_FAILED, 149, "A folder cannot be deleted")                                                         \
    X(FILE_DELETE_FAILED, 150, "A file cannot be deleted")                                                             \
    X(REGISTRY_PERMISSION_FAILED, 154, "The permissions of a registry key cannot be changed")                          \
    X(SHORTCUT_FAILED, 156, "A shortcut cannot be created")                                                            \
    X(SHORTCUT_DELETE_FAILED, 157, "A shortcut cannot be deleted")                                                     \
    X(DISPLAY_NAME_FAILED, 158, "A localized display name cannot be set")                                              \
    X(REGISTRY_WRITE_FAILED, 160, "A registry key or value cannot be written")                                         \
    X(ARCHIVE_NOT_VERIFIED, 162, "The signature of a package's archive is wrong")                                      \
    X(FONT_FAILED, 168, "A font cannot be added or removed")                                                           \
    X(WRONG_PLATFORM, 171, "The product's platform does not suit this machine")                                        \
    X(FOLDER_ICON_FAILED, 172, "A folder's icon cannot be set")                                                        \
    X(PERMISSION_WRITE_FAILED, 173, "The permissions of a file or folder cannot be changed")                           \
    X(PERMISSION_READ_FAILED, 174, "The permissions of a file or folder cannot be read")                               \
    X(INSTALL_FOLDER_ON_NETWORK, 176, "The install folder is on the network")                                          \
    X(INSTALL_FOLDER_TOO_LONG, 177, "The install folder's path is too long")                                           \
    X(INSTALL_FOLDER_INVALID, 178, "The install folder's path holds characters that are not allowed")                  \
    X(INSTALL_FOLDER_NOT_ABSOLUTE, 179, "The install folder is not a full path")                                       \
    X(LANGUAGE_NOT_AVAILABLE, 180, "The product does not come in the requested language")                              \
    X(ARCHIVE_MISSING, 182, "A package's archive is missing from the media folder")                                    \
    X(PROGRAM_FAILED, 183, "A package's program did not start, or reported a failure")                                 \
    X(FILE_IN_USE, 184, "Another process holds a file that must be replaced")                                          \
    X(TOUCH_FAILED, 185, "A file's times cannot be set")                                                               \
    X(CLIENT_TOO_OLD, 188, "The product needs a newer version of this library")                                        \
    X(DISK_FULL_FOR_UPDATE, 189, "Too little free space to update or repair; the message is that of DISK_FULL")        \
    X(OS_NOT_SUPPORTED, 190, "The product needs another version of Windows")                                           \
    X(APP_PACKAGE_FAILED, 191, "An app package cannot be installed or removed")                                        \
    X(HIGHER_APP_VERSION_INSTALLED, 192, "A higher version of the app package is installed")                           \
    X(REQUIREMENTS_NOT_MET, 195, "The product's requirement script refused this machine")                              \
    X(NO_UPDATE_CHECK, 197, "The session's last operation was not a check for updates")                                \
    X(BACKUP_FAILED, 198, "A folder cannot be backed up before an update")                                             \
    X(LAUNCH_PATH_MISSING, 199, "The program to launch is not there")                                                  \
    X(LAUNCH_FAILED, 200, "The program cannot be started")                                                             \
    X(APP_HELPER_FAILED_FIRST, 500, "The first of ten failures that the app-package helper program reports")           \
    X(APP_HELPER_FAILED_LAST, 509, "The last of them")
/* clang-format on */

/** FELKO_STATUS_SUCCESS, FELKO_STATUS_UNEXPECTED and so on. */
enum FelkoStatus {
#define FELKO_ENUMERATE(name, number, meaning) FELKO_STATUS_##name = number,
    FELKO_STATUSES(FELKO_ENUMERATE)
#undef FELKO_ENUMERATE
};

#endif
