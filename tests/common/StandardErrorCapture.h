#pragma once

// Standard error (the process's descriptor 2) goes to a file while the
// object lives, so a test can read what was written there: by the program's
// own code or by a library it loaded. Main thread only; one at a time.

#include <QString>
#include <QTemporaryDir>

namespace testutil {

class TStandardErrorCapture
{
public:
    TStandardErrorCapture();
    ~TStandardErrorCapture();
    TStandardErrorCapture(const TStandardErrorCapture&) = delete;
    TStandardErrorCapture& operator=(const TStandardErrorCapture&) = delete;

    // Gives descriptor 2 back and returns what was written meanwhile.
    QString Text();

private:
    void Restore();

    QTemporaryDir dir_;
    QString path_;
    int saved_ = -1;
};

} // namespace testutil
