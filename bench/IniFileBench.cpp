// Reading an INI file of the largest size read (4 MiB, some 113,000 keys)
// beside reading its bytes alone: the reader's work over the file system's.
// The file has sections of 1,000 keys, or one section of them all; the
// reader looks up the last key of the last section. And a typical start
// file: read with the lookups the start makes, and by ReadStartFile whole,
// as a start of the program (and one input of its fuzzing target) reads it.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "lib/LibSpec.h"
#include "platform/IniFile.h"
#include "startup/StartFile.h"

namespace {

class TLargeIni
{
public:
    explicit TLargeIni(int keysPerSection)
    {
        QByteArray text;
        text.reserve(TIniFile::kMaxBytes);
        int key = 0;
        while (true) {
            QByteArray lines;
            if (key % keysPerSection == 0) {
                section = QStringLiteral("SECTION %1").arg(key / keysPerSection);
                lines += "[Section " + QByteArray::number(key / keysPerSection) + "]\r\n";
            }
            lines += "Key" + QByteArray::number(key) + " = value of key " + QByteArray::number(key) + ", a, b\r\n";
            if (text.size() + lines.size() > TIniFile::kMaxBytes)
                break;
            text += lines;
            ++key;
        }
        keys = key;
        last = QStringLiteral("KEY%1").arg(key - 1);
        path = dir.path() + QStringLiteral("/large.ini");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }

    QTemporaryDir dir;
    QString path;
    QString section; // the last one
    QString last;    // its last key
    int keys = 0;
};

const TLargeIni& LargeIni(bool oneSection)
{
    static const TLargeIni sections(1000);
    static const TLargeIni one(1 << 30);
    return oneSection ? one : sections;
}

void BM_IniFileBytes4MiB(benchmark::State& state)
{
    const TLargeIni& ini = LargeIni(false);
    for (auto _ : state) {
        QFile file(ini.path);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("no file");
        benchmark::DoNotOptimize(file.read(TIniFile::kMaxBytes));
    }
    state.SetBytesProcessed(state.iterations() * TIniFile::kMaxBytes);
}
BENCHMARK(BM_IniFileBytes4MiB)->Unit(benchmark::kMillisecond);

// Argument 0: sections of 1,000 keys; 1: one section.
void BM_IniFileRead4MiB(benchmark::State& state)
{
    const TLargeIni& ini = LargeIni(state.range(0) != 0);
    for (auto _ : state) {
        const TIniFile file(ini.path);
        benchmark::DoNotOptimize(file.ReadString(ini.section, ini.last, QString()));
    }
    state.SetBytesProcessed(state.iterations() * TIniFile::kMaxBytes);
    state.counters["keys"] = ini.keys;
}
BENCHMARK(BM_IniFileRead4MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The program's section with its seven switches, a comment and another
// section: some 160 bytes.
class TStartFile
{
public:
    TStartFile()
    {
        const QByteArray text = "; maintenance switches\r\n[" + GetStartFileSection().toLatin1() +
                                "]\r\n3960=1\r\n3483=3\r\n5397=0\r\n9620=0\r\n7196=0\r\n7263=0\r\n"
                                "7319=0\r\n[Other]\r\n3483=1\r\n";
        QFile file(dir.filePath(QStringLiteral("vrx.ini")));
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        bytes = text.size();
    }

    QTemporaryDir dir;
    qint64 bytes = 0;
};

// The reader with the lookups ReadStartFile makes.
void BM_StartFileReader(benchmark::State& state)
{
    static const TStartFile start;
    const QString path = start.dir.filePath(QStringLiteral("vrx.ini"));
    const QString section = GetStartFileSection();
    static const char* const kKeys[] = {"7196", "7263", "7319", "3960", "3483", "5397", "9620"};
    for (auto _ : state) {
        const TIniFile ini(path);
        benchmark::DoNotOptimize(ini.SectionExists(section));
        for (const char* key : kKeys)
            benchmark::DoNotOptimize(ini.ReadString(section, QString::fromLatin1(key), QStringLiteral("0")));
    }
    state.SetBytesProcessed(state.iterations() * start.bytes);
}
BENCHMARK(BM_StartFileReader)->Unit(benchmark::kMicrosecond);

// ReadStartFile whole (its switches that delete off).
void BM_ReadStartFile(benchmark::State& state)
{
    static const TStartFile start;
    SetStartFileFolder(start.dir.path());
    for (auto _ : state) {
        gStartFileOptions = TStartFileOptions();
        ReadStartFile();
        benchmark::DoNotOptimize(gStartFileOptions.LogLevel);
    }
    SetStartFileFolder(QString());
    gStartFileOptions = TStartFileOptions();
}
BENCHMARK(BM_ReadStartFile)->Unit(benchmark::kMicrosecond);

} // namespace
