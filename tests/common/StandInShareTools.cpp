#include "common/StandInShareTools.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "platform/ShareTools.h"

namespace testutil {

TStandInShareTools::TStandInShareTools()
{
    EXPECT_TRUE(dir_.isValid());
}

TStandInShareTools::~TStandInShareTools()
{
    SetShareTools(sShareTools{});
    if (gate_ >= 0)
        ::close(gate_);
}

void TStandInShareTools::Tool(const char* name, const QByteArray& body)
{
    const QString path = dir_.filePath(QLatin1String(name));
    const QString calls = dir_.filePath(QLatin1String(name) + QStringLiteral(".calls"));
    QString& tool = QByteArray(name) == "gio" ? gio_ : smbclient_;
    tool.clear();
    QFile::remove(path);
    if (body.isEmpty())
        return;
    QFile script(path);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s %s\\n' \"$LC_ALL\" \"$*\" >> '" + calls.toUtf8() + "'\n" + body + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    tool = path;
}

void TStandInShareTools::Apply(int listTimeoutMs, int mountTimeoutMs)
{
    sShareTools tools;
    tools.smbclient = smbclient_;
    tools.gio = gio_;
    tools.listTimeoutMs = listTimeoutMs;
    tools.mountTimeoutMs = mountTimeoutMs;
    SetShareTools(tools);
}

QByteArray TStandInShareTools::Replay(const QByteArray& output, int code)
{
    QByteArray quoted = output;
    quoted.replace('\'', "'\\''");
    return "printf '%s' '" + quoted + "'\nexit " + QByteArray::number(code);
}

QByteArray TStandInShareTools::WaitAtGate()
{
    const QByteArray path = QFile::encodeName(dir_.filePath(QStringLiteral("gate")));
    if (gate_ < 0) {
        EXPECT_EQ(::mkfifo(path.constData(), 0600), 0);
        // Held open for writing too: the tool's open never waits, and lines
        // written before it reads stay in the fifo.
        gate_ = ::open(path.constData(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(gate_, 0);
    }
    return "read line < '" + path + "'";
}

void TStandInShareTools::OpenGate(int count)
{
    ASSERT_GE(gate_, 0) << "no tool waits at the gate";
    const QByteArray lines(count, '\n');
    ASSERT_EQ(::write(gate_, lines.constData(), std::size_t(lines.size())), lines.size());
}

QStringList TStandInShareTools::Calls(const char* name) const
{
    QFile file(dir_.filePath(QLatin1String(name) + QStringLiteral(".calls")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace testutil
