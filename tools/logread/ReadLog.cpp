// Prints a log of the program as plain text, entry by entry, a blank line
// between entries: the log file ("Logs.dat", scrambled or plain) or the log
// zipped at the end of a run ("Logs.zip").
//
//   quenlowe-read-log [FILE]
//
// Without FILE: the log of the working folder, "Logs.dat" while the program
// runs (or after it was killed), else "Logs.zip". A damaged or cut log prints
// the entries before the damage, then says what is wrong on stderr and exits
// with 1; a file that cannot be read exits with 2.

#include <cstdio>

#include <QByteArray>
#include <QString>

#include "lib/LibSpec.h"
#include "logread/LogReader.h"
#include "logread/ZipReader.h"
#include "platform/FileAccess.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"

namespace {

// A log grows by a few megabytes a day at the most verbose level.
constexpr qint64 kMaxLogBytes = qint64(1) << 30;

void Print(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

void Complain(const QString& path, const QString& what)
{
    std::fprintf(stderr, "%s: %s\n", DisplayFileName(path).toUtf8().constData(), what.toUtf8().constData());
}

QString DefaultLog()
{
    const QString working = GetWorkingDir();
    const QString running = working + QStringLiteral("/Logs.dat");
    return GetFileAttributesW(running) == INVALID_FILE_ATTRIBUTES ? working + QStringLiteral("/Logs.zip") : running;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: %s [Logs.dat | Logs.zip]\n", argv[0]);
        return 2;
    }
    const QString path = argc == 2 ? DecodeFileName(QByteArray(argv[1])) : DefaultLog();
    int error = 0;
    QByteArray bytes = ReadFileStart(path, kMaxLogBytes, error);
    if (error != 0) {
        Complain(path, QStringLiteral("cannot be read (error %1)").arg(error));
        return 2;
    }
    if (logread::IsZip(bytes)) {
        const logread::sZipEntry zip = logread::ReadSingleEntryZip(bytes);
        if (!zip.ok) {
            Complain(path, QStringLiteral("damaged archive: ") + zip.error);
            return 1;
        }
        bytes = zip.data;
    }
    const logread::sLogRead log = logread::ReadAnyLog(bytes);
    for (std::size_t i = 0; i < log.entries.size(); ++i) {
        QString text = log.entries[i];
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (i != 0)
            Print(QStringLiteral("\n"));
        Print(text);
    }
    std::fflush(stdout);
    if (!log.ok) {
        Complain(path, QStringLiteral("damaged log after %1 entries: %2").arg(log.entries.size()).arg(log.error));
        return 1;
    }
    return 0;
}
