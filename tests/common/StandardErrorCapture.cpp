#include "common/StandardErrorCapture.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

namespace testutil {

TStandardErrorCapture::TStandardErrorCapture()
{
    path_ = dir_.filePath(QStringLiteral("stderr"));
    std::fflush(stderr);
    const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

TStandardErrorCapture::~TStandardErrorCapture()
{
    Restore();
}

void TStandardErrorCapture::Restore()
{
    if (saved_ < 0)
        return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
}

QString TStandardErrorCapture::Text()
{
    Restore();
    QFile file(path_);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

} // namespace testutil
