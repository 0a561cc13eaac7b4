#pragma once

// A plain log in a temporary folder, made the program's logger (gLogs) for
// the life of the object, so a test can check what a unit logged.

#include <memory>
#include <vector>

#include <QString>
#include <QTemporaryDir>

#include "logread/LogReader.h"

class TLogs;

namespace testutil {

class TLogCapture
{
public:
    // levelIndex: the logger's level index (3 also writes Verbose entries).
    explicit TLogCapture(int levelIndex = 2);
    ~TLogCapture();

    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    // The entries written so far whose source file is unit, in file order,
    // with each entry's whole text.
    std::vector<std::pair<logread::sLogEntry, QString>> EntriesOf(const QString& unit) const;
    // Their descriptions only.
    std::vector<QString> DescriptionsOf(const QString& unit) const;

private:
    QTemporaryDir dir_;
    std::unique_ptr<TLogs> logs_;
};

// The details of an entry's whole text (what follows "Dump: "); empty
// without any.
QString DumpOf(const QString& text);

} // namespace testutil
