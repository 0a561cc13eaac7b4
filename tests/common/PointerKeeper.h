#pragma once

// Puts the pointer back where a test found it, when the test ends: the
// offscreen pointer is one for the whole process, and a test that hovers
// must not find it left on a place or a window by the test before.

#include <QCoreApplication>
#include <QCursor>
#include <QPoint>

namespace testutil {

class TPointerKeeper
{
public:
    TPointerKeeper() : pos_(QCursor::pos()) {}
    ~TPointerKeeper()
    {
        QCursor::setPos(pos_);
        QCoreApplication::processEvents();
    }
    TPointerKeeper(const TPointerKeeper&) = delete;
    TPointerKeeper& operator=(const TPointerKeeper&) = delete;

private:
    QPoint pos_;
};

} // namespace testutil
