#pragma once

// The program compares Windows error numbers. On Linux, errno is turned into
// those numbers here and nowhere else; each thread keeps its own last error.
// An errno without a Windows counterpart becomes 0x20000000 | errno (the bit
// Windows leaves to applications), so no failure is ever reported as success.

#include <QString>

constexpr int ERROR_SUCCESS = 0;
constexpr int ERROR_INVALID_FUNCTION = 1;
constexpr int ERROR_FILE_NOT_FOUND = 2;
constexpr int ERROR_PATH_NOT_FOUND = 3;
constexpr int ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr int ERROR_ACCESS_DENIED = 5;
constexpr int ERROR_INVALID_HANDLE = 6;
constexpr int ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr int ERROR_INVALID_DRIVE = 15;
constexpr int ERROR_NOT_SAME_DEVICE = 17;
constexpr int ERROR_NO_MORE_FILES = 18;
constexpr int ERROR_WRITE_PROTECT = 19;
constexpr int ERROR_NOT_READY = 21;
constexpr int ERROR_BAD_COMMAND = 22;
constexpr int ERROR_SHARING_VIOLATION = 32;
constexpr int ERROR_LOCK_VIOLATION = 33;
constexpr int ERROR_HANDLE_EOF = 38;
constexpr int ERROR_NOT_SUPPORTED = 50;
// A network path that names no reachable share.
constexpr int ERROR_BAD_NETPATH = 53;
constexpr int ERROR_FILE_EXISTS = 80;
constexpr int ERROR_INVALID_PARAMETER = 87;
constexpr int ERROR_BROKEN_PIPE = 109;
constexpr int ERROR_DISK_FULL = 112;
constexpr int ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr int ERROR_INSUFFICIENT_BUFFER = 122;
constexpr int ERROR_INVALID_NAME = 123;
constexpr int ERROR_DIR_NOT_EMPTY = 145;
constexpr int ERROR_ALREADY_EXISTS = 183;
constexpr int ERROR_FILENAME_EXCED_RANGE = 206;
constexpr int ERROR_FILE_TOO_LARGE = 223;
// A list's answer while more entries are to come (the share list).
constexpr int ERROR_MORE_DATA = 234;
constexpr int ERROR_NO_MORE_ITEMS = 259;
constexpr int ERROR_DIRECTORY = 267;
constexpr int ERROR_OPERATION_ABORTED = 995;
constexpr int ERROR_IO_PENDING = 997;
constexpr int ERROR_FILE_INVALID = 1006;
constexpr int ERROR_IO_DEVICE = 1117;
constexpr int ERROR_TOO_MANY_LINKS = 1142;
constexpr int ERROR_NO_ASSOCIATION = 1155;
constexpr int ERROR_EXTENDED_ERROR = 1208;
constexpr int ERROR_NO_NETWORK = 1222;
constexpr int ERROR_CANCELLED = 1223;
constexpr int ERROR_DISK_QUOTA_EXCEEDED = 1295;
constexpr int ERROR_PRIVILEGE_NOT_HELD = 1314;
constexpr int ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr int ERROR_INVALID_THREAD_ID = 1444;
constexpr int ERROR_TIMEOUT = 1460;
constexpr int ERROR_CANT_RESOLVE_FILENAME = 1921;

// Application-defined codes carry this bit; the low bits hold the errno.
constexpr int ERROR_ERRNO_FLAG = 0x20000000;

// The calling thread's last error, as Windows keeps it.
int GetLastError();
void SetLastError(int code);

// Maps an errno value to the program's error number.
int ErrnoToWinError(int errnum);

// Maps the current errno, stores it as the thread's last error and returns it.
int SetLastErrorFromErrno();

// The reason an errno value gives, in English and in lower case as a part of
// a line ("permission denied", "not a directory"), whatever the locale.
QString ErrnoReason(int errnum);

// English text of an error number produced by this layer (without a final
// line break); an unknown number gives "Unknown error " and the number.
QString WinErrorText(int code);
