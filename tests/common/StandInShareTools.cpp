#include "common/StandInShareTools.h"

#include <gtest/gtest.h>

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

QStringList TStandInShareTools::Calls(const char* name) const
{
    QFile file(dir_.filePath(QLatin1String(name) + QStringLiteral(".calls")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace testutil
