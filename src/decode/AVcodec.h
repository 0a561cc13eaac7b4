#pragma once

// The FFmpeg layer. So far: where its libraries live (the start-up deletes and
// lists these folders); the decoder itself joins this unit when it is built.
// The display names of codec identifiers are in mediabase/CodecIds.h. Safe on
// any thread.

#include <QString>

// alternative false: the default folder, "<version>/x32/w7+" in the media
// libraries' folder (GetUserTempDir); true: the alternative folder,
// "Exe/<version>/AVC/x32/w7+" in the working folder.
QString GetAVcodecDllDir(bool alternative);
