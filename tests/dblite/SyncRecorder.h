#pragma once

// What reaches the disk, in order: while a recorder lives, every fsync and
// rename of the test process is noted (fsync with the path its descriptor
// names) and then carried out as usual. The calls are caught by the test
// program's own definitions of fsync and rename, which stand in front of the
// C library's.

#include <QString>
#include <QStringList>

namespace dbltest {

class TSyncRecorder
{
public:
    TSyncRecorder();
    ~TSyncRecorder();
    TSyncRecorder(const TSyncRecorder&) = delete;
    TSyncRecorder& operator=(const TSyncRecorder&) = delete;

    // "fsync <path>" and "rename <from> <to>", in the order made.
    QStringList Calls() const;
};

} // namespace dbltest
