#pragma once

// Reads the log file the way a support tool would: the byte-order mark, then
// either framed scrambled records or plain entries. Tests check what the
// logger wrote through this; the program never reads its log back.

#include <vector>

#include <QByteArray>
#include <QString>

namespace testutil {

struct sLogRead
{
    bool ok = false;      // byte-order mark and every frame as expected
    QString error;        // what was wrong when not ok
    std::vector<QString> entries; // each entry's text, as composed (ends in CR LF)
};

// scrambled: records of opening marker, scrambled text, closing marker; each
// record's text must end in the CR LF of the write, which is removed.
sLogRead ReadLog(const QByteArray& bytes, bool scrambled);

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

} // namespace testutil
