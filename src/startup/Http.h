#pragma once

// The one web-request object: every request to the program's web service
// goes through it. The start-up makes it with the service's base address and
// the shut-down frees it; the requests themselves join this class later.
//
// Thread safety: the lock will serialise the exchanges of all callers; the
// base address never changes and may be read from any thread.

#include <mutex>

#include <QString>
#include <QStringList>

class THttp
{
public:
    explicit THttp(const QString& baseAddress);
    ~THttp();
    THttp(const THttp&) = delete;
    THttp& operator=(const THttp&) = delete;

    const QString& BaseAddress() const { return baseAddress_; }

private:
    std::mutex lock_;
    QStringList values_;
    const QString baseAddress_;
};

// Null before the start-up makes it and after the shut-down.
extern THttp* gHttp;
