#pragma once

// The archive tool wrapped for tests of the headless driver: a script named
// "7zz" in a folder of its own notes each command it is given ("l", "e" or
// "x") and, for an extraction, the members it names, then runs the real
// tool; the driver finds it first on PATH.

#include <utility>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "common/TestUtil.h"
#include "lib/LibSpec.h"

namespace testutil {

class TCountingArchiveTool
{
public:
    // Writes the wrapper into folder/bin, its notes going to folder/calls
    // (an empty file a run, which the tool's file size limit cannot stop);
    // false when the real tool is not installed or the wrapper cannot be
    // written.
    bool Install(const QString& folder)
    {
        folder_ = folder;
        tool_ = Get7zExePath();
        if (tool_.isEmpty() || !QDir().mkpath(folder_ + QStringLiteral("/bin"))
            || !QDir().mkpath(folder_ + QStringLiteral("/calls")))
            return false;
        // An extraction's members: its list of names, the path after the
        // archive, or "*" for the whole archive, with its list of the names
        // it must not write. The tool's file size limit
        // is the members' size: the wrapper writes into no file, it links
        // (the list, beside its own folder, for as long as the test wants it).
        return WriteBytes((folder_ + QStringLiteral("/bin/7zz")).toUtf8(),
                          "#!/bin/sh\nmktemp '" + (folder_ + QStringLiteral("/calls")).toUtf8()
                              + "/'\"$1\".XXXXXXXX >/dev/null\n"
                                "if [ \"$1\" = x ]; then\n"
                                "  list=; xlist=; archive=; inner=; after=\n"
                                "  for a in \"$@\"; do\n"
                                "    if [ -n \"$after\" ]; then\n"
                                "      if [ -z \"$archive\" ]; then archive=\"$a\"; else inner=\"$a\"; fi\n"
                                "    elif [ \"$a\" = -- ]; then after=1\n"
                                "    else case \"$a\" in -i@*) list=\"${a#-i@}\";; -x@*) xlist=\"${a#-x@}\";; esac; fi\n"
                                "  done\n"
                                "  d='"
                              + (folder_ + QStringLiteral("/bin/names")).toUtf8()
                              + "'\n"
                                "  mkdir -p \"$d\"\n"
                                "  if [ -n \"$list\" ]; then\n"
                                "    k=\"${list%/*}/../kept-lists\"; mkdir -p \"$k\"\n"
                                "    ln \"$list\" \"$k/$$\" && ln -s \"$k/$$\" \"$d/$$.list\"\n"
                                "    ln -s \"$archive\" \"$d/$$.archive\"\n"
                                "  else ln -s \"$archive|${inner:-*}\" \"$d/$$.one\"\n"
                                "    if [ -n \"$xlist\" ]; then\n"
                                "      k=\"${xlist%/*}/../kept-lists\"; mkdir -p \"$k\"\n"
                                "      ln \"$xlist\" \"$k/x$$\" && ln -s \"$k/x$$\" \"$d/$$.excluded\"\n"
                                "    fi\n"
                                "  fi\n"
                                "fi\n"
                                "exec '"
                              + tool_.toUtf8() + "' \"$@\"\n",
                          0755);
    }
    // The real tool.
    const QString& Tool() const { return tool_; }
    // The driver's environment: the wrapper first on PATH, no display.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"),
                           folder_ + QStringLiteral("/bin:") + environment.value(QStringLiteral("PATH")));
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        return environment;
    }
    // The tool's runs since the last call: listings ("l") and extractions
    // (of one member, "e", or of several, "x").
    std::pair<int, int> Calls() const
    {
        QDir calls(folder_ + QStringLiteral("/calls"));
        std::pair<int, int> counted{0, 0};
        for (const QString& name : calls.entryList(QDir::Files | QDir::NoDotAndDotDot)) {
            if (name.startsWith(QStringLiteral("l.")))
                ++counted.first;
            else if (name.startsWith(QStringLiteral("e.")) || name.startsWith(QStringLiteral("x.")))
                ++counted.second;
            calls.remove(name);
        }
        return counted;
    }
    // The members the extractions since the last call named, one
    // "ARCHIVE|PATH" a member ("ARCHIVE|*" for a whole archive, and
    // "ARCHIVE|!PATH" for each file such a run was told not to write).
    // The runs since Names was last asked that extracted one member alone
    // (not the whole archive, not a list).
    int AloneRuns() const
    {
        int alone = 0;
        for (const QFileInfo& entry : QDir(folder_ + QStringLiteral("/bin/names"))
                                          .entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
            if (entry.suffix() == u"one" && entry.symLinkTarget().section(u'|', 1) != u"*")
                ++alone;
        return alone;
    }
    QStringList Names() const
    {
        const QString folder = folder_ + QStringLiteral("/bin/names");
        QStringList names;
        for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            const QString target = entry.symLinkTarget();
            if (entry.suffix() == u"one") {
                names.append(target);
            } else if (entry.suffix() == u"excluded") {
                const QString archive = QFileInfo(folder + u'/' + entry.completeBaseName() + QStringLiteral(".one"))
                                            .symLinkTarget()
                                            .section(u'|', 0, 0);
                for (const QByteArray& line : ReadBytes(target.toUtf8()).split('\n'))
                    if (!line.isEmpty())
                        names.append(archive + QStringLiteral("|!") + QString::fromUtf8(line));
                QFile::remove(target);
            } else if (entry.suffix() == u"list") {
                const QString archive = QFileInfo(folder + u'/' + entry.completeBaseName() + QStringLiteral(".archive"))
                                            .symLinkTarget();
                for (const QByteArray& line : ReadBytes(target.toUtf8()).split('\n'))
                    if (!line.isEmpty())
                        names.append(archive + u'|' + QString::fromUtf8(line));
                QFile::remove(target);
            }
        }
        QDir(folder).removeRecursively();
        return names;
    }
    // The real tool adds the files of the folder (paths relative to it) to
    // the archive; an empty text, or what the tool said.
    QString Add(const QString& archive, const QString& folder, const QStringList& paths) const
    {
        QProcess process;
        process.setWorkingDirectory(folder);
        process.start(tool_, QStringList{QStringLiteral("a"), archive} + paths);
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return QStringLiteral("the archive tool failed: ") + QString::fromUtf8(process.readAll());
        return QString();
    }

private:
    QString folder_;
    QString tool_;
};

} // namespace testutil
