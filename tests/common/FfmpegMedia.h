#pragma once

// Test media made at run time by the ffmpeg command (package ffmpeg) and the
// other encoders of the test packages (flac, lame, sox), for tests and
// benchmarks only; the program never runs them.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testutil {

// The system's FFmpeg libraries loaded into the program's function table,
// unless they are loaded already: false when they do not load.
bool LoadSystemFfmpeg();

// Runs a command-line tool of the test packages to its end, without input.
// An empty text on success, else what went wrong (the package to install when
// the tool is missing).
QString RunMediaTool(const char* program, const char* package, const QStringList& arguments);

// Runs ffmpeg quietly, overwriting its outputs. An empty text on success,
// else what went wrong.
QString RunFfmpeg(const QStringList& arguments);

// A one-second clip at path (".mp4"): 320 x 240 MPEG-4 video at 25 frames
// per second with a display matrix that turns it 90 degrees clockwise, mono
// AAC at 44.1 kHz, title "Trip" and location "+48.8583+002.2945/".
QString MakeRotatedClip(const QString& path);

// A one-second mono MP3 at path, 44.1 kHz and 128 kbit/s, with ID3v2.3 tags
// (title "Song", artist "Singer", album "Record", genre "Jazz", track "5/12",
// date "2021") and a 64 x 64 PNG cover as an attached picture.
QString MakeTaggedMp3(const QString& path);

// The sound files of the audio tests, made once per test process in a
// temporary folder the first time a test asks for one, by name:
// "tone20.wav", "tone10.wav", "tone60.flac" (stereo 440 Hz beeps at 44.1 kHz
// of 20, 10 and 60 s), "tone20.<ext>" in another container (mp3, ogg, opus,
// wma, flac, m4a ...), "tone60.wma" and "tone60.mp3", "tone480.wma" (8
// minutes), "latestart.wav" (8 s of silence, then 12 s of sound),
// "tone20-24bit.flac" (24-bit samples), "twoaudio.mka" (a 20 s stereo
// stream, then a 20 s mono one at 22.05 kHz), "video.mp4" (no sound),
// "shortsound.wmv" (20 s of video with 8 s of sound),
// "videoaudio.mkv" (a video and a 20 s sound), "monostereo.mp3" and
// "stereomono.mp3" (3 s in one channel count, then 3 s in the other).
class TSounds
{
public:
    static TSounds& Get();
    // An empty path (and a test failure) when the file cannot be made.
    QString Path(const QString& name);

private:
    TSounds() = default;
    QString Make(const QString& name, const QString& path);
    static QString Joined(const QString& path, int first, int second);

    QTemporaryDir dir_;
};

} // namespace testutil
