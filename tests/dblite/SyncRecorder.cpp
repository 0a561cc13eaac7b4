#include "SyncRecorder.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>

#include <dlfcn.h>
#include <unistd.h>

#include <QFile>

namespace {

std::atomic<bool> gRecording{false};
std::mutex gCallsLock;
QStringList gCalls;

void Note(const QString& call)
{
    if (!gRecording.load())
        return;
    std::lock_guard<std::mutex> hold(gCallsLock);
    gCalls.append(call);
}

template <class F>
F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd)
{
    if (gRecording.load()) {
        char path[PATH_MAX];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t n = ::readlink(link.constData(), path, sizeof path - 1);
        Note(QStringLiteral("fsync ") + (n > 0 ? QFile::decodeName(QByteArray(path, int(n))) : QStringLiteral("?")));
    }
    static const auto real = Next<int (*)(int)>("fsync");
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    Note(QStringLiteral("rename ") + QFile::decodeName(from) + QLatin1Char(' ') + QFile::decodeName(to));
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

namespace dbltest {

TSyncRecorder::TSyncRecorder()
{
    std::lock_guard<std::mutex> hold(gCallsLock);
    gCalls.clear();
    gRecording = true;
}

TSyncRecorder::~TSyncRecorder()
{
    gRecording = false;
}

QStringList TSyncRecorder::Calls() const
{
    std::lock_guard<std::mutex> hold(gCallsLock);
    return gCalls;
}

} // namespace dbltest
