#include "common/TestSounds.h"

#include <QFile>

#include <gtest/gtest.h>

#include "common/FfmpegMedia.h"

namespace testutil {

TSounds& TSounds::Get()
{
    static TSounds sounds;
    return sounds;
}

QString TSounds::Path(const QString& name)
{
    return folder_.Path(name);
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
