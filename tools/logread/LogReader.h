#pragma once

// Reads the program's log file: the byte-order mark, then either framed
// scrambled records or plain entries. The log reading tool (read-log) and the
// tests read what the logger wrote through this; the program never reads its
// log back. Every length and marker is checked against the bytes: a damaged
// or cut log gives the entries before the damage and an error.

#include <vector>

#include <QByteArray>
#include <QString>

namespace logread {

struct sLogRead
{
    bool ok = false;      // byte-order mark and every frame as expected
    QString error;        // what was wrong when not ok
    bool cut = false;     // not ok only because the bytes end inside the last record
                          // (a log still being written, or cut short)
    std::vector<QString> entries; // each entry's text, as composed (ends in CR LF)
};

// scrambled: records of opening marker, scrambled text, closing marker; each
// record's text must end in the CR LF of the write, which is removed.
sLogRead ReadLog(const QByteArray& bytes, bool scrambled);

// The same for a log of either form, told by its first record: the logger
// writes a whole log in one form.
sLogRead ReadAnyLog(const QByteArray& bytes);

// The parts of an entry's first lines.
struct sLogEntry
{
    QString level;
    int id = -1;
    bool hasThread = false;
    unsigned threadId = 0;
    QString file;
    int line = 0;
    QString function;
    QString description;
};

// Parses the head line and the "Desc: " line; id -1 when the head does not match.
sLogEntry ParseEntry(const QString& text);

} // namespace logread
