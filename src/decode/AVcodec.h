#pragma once

// The FFmpeg layer's folders. So far only where its libraries live: the
// start-up deletes and lists these folders; the decoder itself joins this
// unit when it is built. Safe on any thread.

#include <QString>

// alternative false: the default folder, "<version>/x32/w7+" in the media
// libraries' folder (GetUserTempDir); true: the alternative folder,
// "Exe/<version>/AVC/x32/w7+" in the working folder.
QString GetAVcodecDllDir(bool alternative);
