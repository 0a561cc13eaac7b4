#include "platform/WinError.h"

#include <cerrno>
#include <cstring>

namespace {
thread_local int tLastError = ERROR_SUCCESS;
}

int GetLastError()
{
    return tLastError;
}

void SetLastError(int code)
{
    tLastError = code;
}

int ErrnoToWinError(int errnum)
{
    switch (errnum) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return ERROR_NOT_READY;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case EDEADLK: return ERROR_LOCK_VIOLATION;
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    case EILSEQ: return ERROR_INVALID_NAME;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EFBIG:
    case EOVERFLOW: return ERROR_FILE_TOO_LARGE;
    case EINTR: return ERROR_OPERATION_ABORTED;
    case EIO: return ERROR_IO_DEVICE;
    case EMLINK: return ERROR_TOO_MANY_LINKS;
    case ECANCELED: return ERROR_CANCELLED;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    default: return ERROR_ERRNO_FLAG | errnum;
    }
}

int SetLastErrorFromErrno()
{
    tLastError = ErrnoToWinError(errno);
    return tLastError;
}

QString ErrnoReason(int errnum)
{
    // The C library's own text, never its translation.
    const char* text = ::strerrordesc_np(errnum);
    QString reason = text != nullptr ? QString::fromLatin1(text) : QStringLiteral("error %1").arg(errnum);
    // "Permission denied" as a part of a line; "I/O error" keeps its case.
    if (reason.size() > 1 && reason[0].isUpper() && reason[1].isLower())
        reason[0] = reason[0].toLower();
    return reason;
}

QString WinErrorText(int code)
{
    switch (code) {
    case ERROR_SUCCESS: return QStringLiteral("The operation completed successfully.");
    case ERROR_INVALID_FUNCTION: return QStringLiteral("Incorrect function.");
    case ERROR_FILE_NOT_FOUND: return QStringLiteral("The system cannot find the file specified.");
    case ERROR_PATH_NOT_FOUND: return QStringLiteral("The system cannot find the path specified.");
    case ERROR_TOO_MANY_OPEN_FILES: return QStringLiteral("The system cannot open the file.");
    case ERROR_ACCESS_DENIED: return QStringLiteral("Access is denied.");
    case ERROR_INVALID_HANDLE: return QStringLiteral("The handle is invalid.");
    case ERROR_NOT_ENOUGH_MEMORY: return QStringLiteral("Not enough memory resources are available to process this command.");
    case ERROR_INVALID_DRIVE: return QStringLiteral("The system cannot find the drive specified.");
    case ERROR_BAD_COMMAND: return QStringLiteral("The device does not recognize the command.");
    case ERROR_NOT_SAME_DEVICE: return QStringLiteral("The system cannot move the file to a different disk drive.");
    case ERROR_NO_MORE_FILES: return QStringLiteral("There are no more files.");
    case ERROR_WRITE_PROTECT: return QStringLiteral("The media is write protected.");
    case ERROR_NOT_READY: return QStringLiteral("The device is not ready.");
    case ERROR_SHARING_VIOLATION: return QStringLiteral("The process cannot access the file because it is being used by another process.");
    case ERROR_LOCK_VIOLATION: return QStringLiteral("The process cannot access the file because another process has locked a portion of the file.");
    case ERROR_HANDLE_EOF: return QStringLiteral("Reached the end of the file.");
    case ERROR_NOT_SUPPORTED: return QStringLiteral("The request is not supported.");
    case ERROR_BAD_NETPATH: return QStringLiteral("The network path was not found.");
    case ERROR_FILE_EXISTS: return QStringLiteral("The file exists.");
    case ERROR_INVALID_PARAMETER: return QStringLiteral("The parameter is incorrect.");
    case ERROR_BROKEN_PIPE: return QStringLiteral("The pipe has been ended.");
    case ERROR_DISK_FULL: return QStringLiteral("There is not enough space on the disk.");
    case ERROR_CALL_NOT_IMPLEMENTED: return QStringLiteral("This function is not supported on this system.");
    case ERROR_INSUFFICIENT_BUFFER: return QStringLiteral("The data area passed to a system call is too small.");
    case ERROR_INVALID_NAME: return QStringLiteral("The filename, directory name, or volume label syntax is incorrect.");
    case ERROR_DIR_NOT_EMPTY: return QStringLiteral("The directory is not empty.");
    case ERROR_ALREADY_EXISTS: return QStringLiteral("Cannot create a file when that file already exists.");
    case ERROR_FILENAME_EXCED_RANGE: return QStringLiteral("The filename or extension is too long.");
    case ERROR_FILE_TOO_LARGE: return QStringLiteral("The file size exceeds the limit allowed and cannot be saved.");
    case ERROR_MORE_DATA: return QStringLiteral("More data is available.");
    case ERROR_NO_MORE_ITEMS: return QStringLiteral("No more data is available.");
    case ERROR_DIRECTORY: return QStringLiteral("The directory name is invalid.");
    case ERROR_OPERATION_ABORTED: return QStringLiteral("The I/O operation has been aborted because of either a thread exit or an application request.");
    case ERROR_FILE_INVALID: return QStringLiteral("The volume for a file has been externally altered so that the opened file is no longer valid.");
    case ERROR_IO_DEVICE: return QStringLiteral("The request could not be performed because of an I/O device error.");
    case ERROR_TOO_MANY_LINKS: return QStringLiteral("An attempt was made to create more links on a file than the file system supports.");
    case ERROR_EXTENDED_ERROR: return QStringLiteral("An extended error has occurred.");
    case ERROR_NO_NETWORK: return QStringLiteral("The network is not present or not started.");
    case ERROR_CANCELLED: return QStringLiteral("The operation was canceled by the user.");
    case ERROR_DISK_QUOTA_EXCEEDED: return QStringLiteral("The requested file operation failed because the storage quota was exceeded.");
    case ERROR_PRIVILEGE_NOT_HELD: return QStringLiteral("A required privilege is not held by the client.");
    case ERROR_INVALID_WINDOW_HANDLE: return QStringLiteral("Invalid window handle.");
    case ERROR_INVALID_THREAD_ID: return QStringLiteral("The thread identifier is invalid.");
    case ERROR_TIMEOUT: return QStringLiteral("This operation returned because the timeout period expired.");
    case ERROR_CANT_RESOLVE_FILENAME: return QStringLiteral("The name of the file cannot be resolved by the system.");
    default:
        break;
    }
    if ((code & ERROR_ERRNO_FLAG) != 0 && code > 0) {
        // strerrordesc_np is the thread-safe form; it gives null for an unknown number.
        if (const char* text = strerrordesc_np(code & ~ERROR_ERRNO_FLAG))
            return QString::fromUtf8(text) + QLatin1Char('.');
    }
    return QStringLiteral("Unknown error ") + QString::number(code);
}
