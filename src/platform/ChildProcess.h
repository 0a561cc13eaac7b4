#pragma once

// Starting other programs with file names among their arguments. The program
// and every argument reach the system byte for byte through the file-name
// codec; QProcess re-encodes its texts through the locale, which changes the
// bytes of a name that is not valid UTF-8, so it is not used for these.
//
// Thread safety: any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs the program (a path, or a name looked up in PATH) with its standard
// input, output and error on the null device, and waits for it to end. Its
// exit code, 255 when a signal ended it, or -1 with the last error set when
// it could not start (ERROR_INVALID_NAME when a text names nothing).
// input, when not empty, is the child's whole standard input instead (at
// most kMaxChildInput bytes, such as a password that must not appear on its
// command line); the child then runs in a session of its own, without a
// terminal, so that a tool that would ask the terminal reads the input.
int RunProcessAndWait(const QString& program, const QStringList& arguments, const QByteArray& input = QByteArray());
constexpr qsizetype kMaxChildInput = 4096;

// Starts the program in a session of its own, its standard streams shared
// with ours, and leaves it running. True when it started; otherwise false
// with the last error set.
bool StartProcessDetached(const QString& program, const QStringList& arguments);
