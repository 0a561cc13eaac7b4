#pragma once

// What the decoding targets share: the system's FFmpeg loaded once, with the
// fake scan item's operations installed. The loading sets the program's own
// bounds (the decoders' pixel limit, FFmpeg's allocation cap): the targets
// decode under the limits the program runs with. The process aborts when the
// libraries do not load, which is a fault of the machine, not of the decoder
// under test.

#include <cstdlib>

#include <QString>

#include "common/FakeVideoItem.h"
#include "decode/AVcodec.h"

namespace fuzzutil {

// setup, when given, runs once after the loading (fakes of FFmpeg calls).
inline void LoadDecoders(void (*setup)() = nullptr)
{
    static const bool loaded = [setup] {
        if (LoadRessources(QString()))
            return false;
        SetThumbnailWriters(testutil::FakeVideoItemServices());
        if (setup != nullptr)
            setup();
        return true;
    }();
    if (!loaded)
        std::abort();
}

} // namespace fuzzutil
