#pragma once

// Test media made at run time by the ffmpeg command (package ffmpeg) and the
// other encoders of the test packages (flac, lame, sox), for tests and
// benchmarks only; the program never runs them.

#include <QString>
#include <QStringList>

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

} // namespace testutil
