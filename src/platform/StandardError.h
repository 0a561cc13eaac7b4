#pragma once

// The program's own lines on standard error (the messages of an unattended
// run, the exports it could not write): a script that runs the program
// reads them there, one line each, written whole at once. Qt's and the
// libraries' messages go to the log instead (app/QtMessages.h).
//
// Thread safety: any thread; a line is one write.

#include <QByteArray>

// Writes the bytes and a line feed.
void WriteStandardErrorLine(const QByteArray& line);
