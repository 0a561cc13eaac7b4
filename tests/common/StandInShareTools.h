#pragma once

// Stand-ins for smbclient and gio: shell scripts in a temporary folder, set
// as the share tools (platform/ShareTools.h) while the object lives, that
// answer as the real tools answered (recorded outputs and exit codes) and
// write down how they were called. No packet leaves the machine.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testutil {

class TStandInShareTools
{
public:
    TStandInShareTools();
    // No tools again.
    ~TStandInShareTools();
    TStandInShareTools(const TStandInShareTools&) = delete;
    TStandInShareTools& operator=(const TStandInShareTools&) = delete;

    // The stand-in of "smbclient" or "gio": the shell commands of body run
    // with the tool's arguments ("$1" ...). An empty body: the tool is not
    // installed. Takes effect with Apply.
    void Tool(const char* name, const QByteArray& body);
    // Sets the stand-ins as the tools in use, with these time limits.
    void Apply(int listTimeoutMs = 10000, int mountTimeoutMs = 10000);

    // Shell commands that write output as it stands and exit with code.
    static QByteArray Replay(const QByteArray& output, int code);
    // Shell commands that hold the tool until the test lets it through
    // (OpenGate): it blocks reading a line of a fifo the object keeps open,
    // so a line written before the tool reaches the gate is not lost.
    QByteArray WaitAtGate();
    // Lets count runs held at the gate, now or later, through.
    void OpenGate(int count = 1);

    // Each call of the tool so far: LC_ALL as the tool saw it, a blank, and
    // its arguments joined by blanks.
    QStringList Calls(const char* name) const;
    QString Folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    // The gate's fifo, open for reading and writing; -1: none yet.
    int gate_ = -1;
    QString smbclient_;
    QString gio_;
};

} // namespace testutil
