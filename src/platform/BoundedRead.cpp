#include "platform/BoundedRead.h"

#include <algorithm>

QByteArray ReadAtMost(QIODevice& device, qint64 limit, bool* ok)
{
    QByteArray text;
    char step[4096];
    bool good = true;
    while (text.size() < limit) {
        const qint64 got = device.read(step, std::min<qint64>(qint64(sizeof step), limit - text.size()));
        if (got <= 0) {
            good = got == 0;
            break;
        }
        text.append(step, got);
    }
    if (ok != nullptr)
        *ok = good;
    return text;
}
