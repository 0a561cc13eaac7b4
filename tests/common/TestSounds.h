#pragma once

// Sound files for the tests, made once per test process by the ffmpeg command
// (tests only: a file that cannot be made is a test failure).

#include <QString>

#include "common/MediaFolder.h"

namespace testutil {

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
    static QString Make(const QString& name, const QString& path);
    static QString Joined(const QString& path, int first, int second);

    TMediaFolder folder_{&TSounds::Make};
};

} // namespace testutil
