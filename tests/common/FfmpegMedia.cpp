#include "common/FfmpegMedia.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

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

TSounds& TSounds::Get()
{
    static TSounds sounds;
    return sounds;
}

QString TSounds::Path(const QString& name)
{
    if (!dir_.isValid())
        return QString();
    const QString path = dir_.filePath(name);
    if (QFile::exists(path))
        return path;
    const QString error = Make(name, path);
    if (!error.isEmpty()) {
        ADD_FAILURE() << name.toStdString() << ": " << error.toStdString();
        return QString();
    }
    return path;
}

namespace {

QStringList Tone(const QString& seconds)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:beep_factor=3:sample_rate=44100:duration=") + seconds,
            QStringLiteral("-ac"), QStringLiteral("2")};
}

QStringList Codec(const QString& extension)
{
    if (extension == QLatin1String("ogg"))
        return {QStringLiteral("-c:a"), QStringLiteral("libvorbis")};
    if (extension == QLatin1String("opus"))
        return {QStringLiteral("-c:a"), QStringLiteral("libopus")};
    if (extension == QLatin1String("wma"))
        return {QStringLiteral("-c:a"), QStringLiteral("wmav2")};
    return {};
}

} // namespace

QString TSounds::Make(const QString& name, const QString& path)
{
    QStringList args;
    const QString base = name.section(u'.', 0, 0);
    const QString extension = name.section(u'.', -1);
    if (name == QLatin1String("latestart.wav")) { // 8 s of silence, then 12 s of sound
        args = Tone(QStringLiteral("20"))
               + QStringList{QStringLiteral("-af"), QStringLiteral("volume=enable='lt(t,8)':volume=0")};
    } else if (name == QLatin1String("tone20-24bit.flac")) {
        args = Tone(QStringLiteral("20")) + QStringList{QStringLiteral("-sample_fmt"), QStringLiteral("s32")};
    } else if (name == QLatin1String("twoaudio.mka")) {
        args = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=440:sample_rate=44100:duration=20"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=880:sample_rate=22050:duration=20"), QStringLiteral("-map"),
                QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-ac:0"),
                QStringLiteral("2"), QStringLiteral("-ac:1"), QStringLiteral("1"), QStringLiteral("-c:a"),
                QStringLiteral("flac")};
    } else if (name == QLatin1String("videoaudio.mkv")) {
        args = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=size=160x120:rate=5:duration=20"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=440:beep_factor=3:sample_rate=44100:duration=20"),
                QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("flac")};
    } else if (name == QLatin1String("shortsound.wmv")) {
        args = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=size=160x120:rate=5:duration=20"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=440:beep_factor=3:sample_rate=44100:duration=8"),
                QStringLiteral("-c:v"), QStringLiteral("wmv2"), QStringLiteral("-c:a"), QStringLiteral("wmav2")};
    } else if (name == QLatin1String("video.mp4")) {
        args = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=size=160x120:rate=5:duration=2"), QStringLiteral("-c:v"),
                QStringLiteral("mpeg4")};
    } else if (name == QLatin1String("monostereo.mp3")) {
        return Joined(path, 1, 2);
    } else if (name == QLatin1String("stereomono.mp3")) {
        return Joined(path, 2, 1);
    } else if (base.startsWith(QLatin1String("tone")) && base.size() > 4) {
        bool ok = false;
        const int seconds = base.mid(4).toInt(&ok);
        if (!ok || seconds <= 0)
            return QStringLiteral("no such file");
        args = Tone(QString::number(seconds));
        if (extension != QLatin1String("wav"))
            args += Codec(extension);
    } else {
        return QStringLiteral("no such file");
    }
    return RunFfmpeg(args << path);
}

// 3 s of MP3 in one channel count, then 3 s in the other: MP3 frames
// carry their channel mode, and the decoder follows it.
QString TSounds::Joined(const QString& path, int first, int second)
{
    QByteArray joined;
    for (const int channels : {first, second}) {
        const QString part = path + QStringLiteral(".part.mp3");
        const QString error = RunFfmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:sample_rate=44100:duration=3"), QStringLiteral("-ac"),
             QString::number(channels), QStringLiteral("-write_xing"), QStringLiteral("0"),
             QStringLiteral("-id3v2_version"), QStringLiteral("0"), part});
        if (!error.isEmpty())
            return error;
        QFile in(part);
        if (!in.open(QIODevice::ReadOnly))
            return QStringLiteral("the part cannot be read");
        joined += in.readAll();
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(joined) != joined.size())
        return QStringLiteral("the joined file cannot be written");
    return QString();
}

} // namespace testutil
