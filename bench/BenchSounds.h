#pragma once

// What the audio benchmarks share: a 60 s melody of beeps over a changing
// tone (44.1 kHz stereo) made once per process by the ffmpeg command in the
// container of the extension (MP3 at 128 kbit/s, Ogg Vorbis, WMA, or
// ffmpeg's default for the others), and a stand-in scan item whose
// operations give the decoders its path and a fingerprint word array.

#include <atomic>
#include <cstdint>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "common/FfmpegMedia.h"
#include "decode/AVcodec.h"

namespace benchutil {

// The file's path; empty when the ffmpeg command is missing.
inline QString Sound60(const char* extension)
{
    static QTemporaryDir folder;
    const QString out = folder.filePath(QStringLiteral("sound60.") + QString::fromLatin1(extension));
    if (QFile::exists(out))
        return out;
    QStringList args = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("aevalsrc=0.4*sin(2*PI*(300+200*sin(t/3))*t)|0.3*sin(2*PI*(440+"
                                       "100*sin(t/2))*t):s=44100:d=60")};
    const QLatin1String ext(extension);
    if (ext == QLatin1String("mp3"))
        args << QStringLiteral("-b:a") << QStringLiteral("128k");
    else if (ext == QLatin1String("ogg"))
        args << QStringLiteral("-c:a") << QStringLiteral("libvorbis");
    else if (ext == QLatin1String("wma"))
        args << QStringLiteral("-c:a") << QStringLiteral("wmav2");
    return testutil::RunFfmpeg(args << out).isEmpty() ? out : QString();
}

// A scan item as the decoders see it through the operations below: only its
// path. Hand it as reinterpret_cast<TScanItem*>(&item).
struct sSoundItem
{
    QString path;
};

// The operations of sSoundItem: its path, a log text and one word array.
inline sThumbnailWriters SoundItemOps()
{
    static std::uint32_t words[kAudioSubHashCount];
    sThumbnailWriters ops;
    ops.AnalysisPath = [](TScanItem* item, const std::atomic<bool>*) {
        return reinterpret_cast<sSoundItem*>(item)->path;
    };
    ops.ItemLogText = [](TScanItem*) { return QStringLiteral("[bench]"); };
    ops.AudioSubHashes = [](TScanItem*) { return words; };
    return ops;
}

} // namespace benchutil
