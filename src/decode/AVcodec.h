#pragma once

// The FFmpeg layer. So far: where its libraries live (the start-up deletes and
// lists these folders) and the display names of codec identifiers; the
// decoder itself joins this unit when it is built. Safe on any thread.

#include <cstdint>

#include <QString>

// alternative false: the default folder, "<version>/x32/w7+" in the media
// libraries' folder (GetUserTempDir); true: the alternative folder,
// "Exe/<version>/AVC/x32/w7+" in the working folder.
QString GetAVcodecDllDir(bool alternative);

// Sets name to the display name of an FFmpeg codec identifier (AVCodecID),
// the identifier's own name in capitals ("H264", "RV40", "PCM_S16LE"), or of
// the program's own identifiers ("ICO", "RAW", "HEIF"), and returns it. 0
// gives "NONE"; an identifier without a name gives the empty text. found
// (optional) is true when a codec was named, so false for 0 too.
const QString& GetCodecIdName(QString& name, std::int32_t codecId, bool* found = nullptr);
