#pragma once

// The system's FFmpeg for the decoder's tests: loaded on demand (the loader's
// tests unload it), and the functions of its libraries that the program's
// table does not hold.

#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include "decode/AVcodec.h"
#include "platform/DynLibrary.h"

namespace testutil {

// True when the libraries are loaded and the table is whole, loading them
// from the system when they are not.
bool EnsureAVLoaded();

// A function of a loaded library by name; null when it is not there.
template <typename F>
F AVExtra(eAVLibrary library, const char* name)
{
    return reinterpret_cast<F>(GetLibrarySymbol(GetAVcodecLibraryHandle(library), name));
}

// The damaged copies of a media file that the decoder's tests feed it, each
// with its name: empty, its first 100 bytes, its first half, all but its
// last 7 bytes, its first 64 bytes inverted, and every 50th byte from the
// 200th replaced by noise.
std::vector<std::pair<QString, QByteArray>> DamagedMedia(const QByteArray& whole);

} // namespace testutil
