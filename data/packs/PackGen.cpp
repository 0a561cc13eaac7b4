// Makes one data pack at build time: the given files and folders packed by
// the archive tool with the data packs' password (headers encrypted too),
// then scrambled with their key, written beside the program file.
//
//   PackGen <pack> <path>...
//
// A folder given as "<folder>/*" stands for its content; any other path is
// stored under its own name. The archive is made under a temporary name and
// renamed over the pack, so a stopped build never leaves a pack half made.

#include <cstdio>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>

#include "lib/CharCrypt.h"
#include "lib/LibSpec.h"
#include "platform/ChildProcess.h"

namespace {

int Fail(const QString& pack, const char* what)
{
    std::fprintf(stderr, "PackGen: %s: %s\n", pack.toLocal8Bit().constData(), what);
    QFile::remove(pack + QStringLiteral(".7z"));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: PackGen <pack> <path>...\n");
        return 2;
    }
    const QString pack = args[1];
    const QString archive = pack + QStringLiteral(".7z");
    const QString tool = Get7zExePath();
    if (tool.isEmpty())
        return Fail(pack, "the archive tool (7zz) is not installed");

    QFile::remove(archive); // the tool would add to an old one
    QStringList toolArgs{QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-mhe=on"),
                         QStringLiteral("-mx=9"), QStringLiteral("-p"), QStringLiteral("-bd"), archive};
    toolArgs += args.mid(2);
    // Asked twice, on the tool's standard input: never on a command line.
    const QByteArray password = GetDataPackPassword().toUtf8() + '\n';
    if (RunProcessAndWait(tool, toolArgs, password + password) != 0)
        return Fail(pack, "the archive tool failed");

    ByteBuffer buffer;
    buffer.Init();
    if (XorFile(buffer, archive, GetDataPackKey()) != 0)
        return Fail(pack, "cannot scramble the archive");
    QFile::remove(pack);
    if (!QFile::rename(archive, pack))
        return Fail(pack, "cannot rename the archive");
    return 0;
}
