#include "common/FfmpegMedia.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "decode/AVcodec.h"

namespace testutil {

bool LoadSystemFfmpeg()
{
    if (IsAVcodecUsable())
        return true;
    FreeRessources();
    return !LoadRessources(QString());
}

QString RunMediaTool(const char* program, const char* package, const QStringList& arguments)
{
    const QString name = QString::fromLatin1(program);
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        return name + QStringLiteral(" (package ") + QString::fromLatin1(package) + QStringLiteral(") is needed");
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(path, arguments);
    if (!process.waitForFinished(120000))
        return name + QStringLiteral(" did not finish");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return name + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    return QString();
}

QString RunFfmpeg(const QStringList& arguments)
{
    return RunMediaTool("ffmpeg", "ffmpeg",
                        QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                    QStringLiteral("-y")} +
                            arguments);
}

QString MakeRotatedClip(const QString& path)
{
    const QString plain = path + QStringLiteral(".plain.mp4");
    QString error = RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc=size=320x240:rate=25:duration=1"), QStringLiteral("-f"),
                               QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("sine=frequency=440:sample_rate=44100:duration=1"), QStringLiteral("-c:v"),
                               QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                               QStringLiteral("-metadata"), QStringLiteral("title=Trip"), QStringLiteral("-metadata"),
                               QStringLiteral("location=+48.8583+002.2945/"), QStringLiteral("-shortest"), plain});
    // The matrix is written only when the stream is copied. This muxer takes
    // the tag as the counter-clockwise angle: 270 gives a quarter turn clockwise.
    if (error.isEmpty())
        error = RunFfmpeg({QStringLiteral("-i"), plain, QStringLiteral("-c"), QStringLiteral("copy"),
                           QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=270"), path});
    QFile::remove(plain);
    return error;
}

QString MakeTaggedMp3(const QString& path)
{
    const QString cover = path + QStringLiteral(".cover.png");
    QString error = RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc=size=64x64:rate=25"), QStringLiteral("-frames:v"),
                               QStringLiteral("1"), cover});
    if (error.isEmpty())
        error = RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:sample_rate=44100:duration=1"), QStringLiteral("-i"), cover,
                           QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"), QStringLiteral("1:v"),
                           QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                           QStringLiteral("128k"), QStringLiteral("-c:v"), QStringLiteral("copy"),
                           QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"),
                           QStringLiteral("-id3v2_version"), QStringLiteral("3"), QStringLiteral("-metadata"),
                           QStringLiteral("title=Song"), QStringLiteral("-metadata"), QStringLiteral("artist=Singer"),
                           QStringLiteral("-metadata"), QStringLiteral("album=Record"), QStringLiteral("-metadata"),
                           QStringLiteral("genre=Jazz"), QStringLiteral("-metadata"), QStringLiteral("track=5/12"),
                           QStringLiteral("-metadata"), QStringLiteral("date=2021"), path});
    QFile::remove(cover);
    return error;
}

} // namespace testutil
