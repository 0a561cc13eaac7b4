// A libFuzzer target of the media-information retrieval over JPEG bytes: the
// input is written as a ".jpg" file and its information retrieved with every
// bit asked, once through the image file holder and once through the
// property item, whose header reader is Qt's. Nothing may crash or escape
// (a frame header may claim any depth: the depth is what the file says).
// Failures are not logged: no logger exists here; the settings store (which
// the extension catalogue reads) is a file of the run's own.

#include <cstddef>
#include <cstdint>

#include <QFile>
#include <QTemporaryDir>

#include "common/FixedPerceivedTypes.h"
#include "media/IdCards.h"
#include "media/MediaInfo.h"
#include "platform/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    static const TIdCardsExt* cards = [] {
        TRegistry::SetStoreFile(dir.filePath(QStringLiteral("Registry.db")));
        return new TIdCardsExt(sDarkExtLists{}, testutil::TFixedPerceivedTypes()); // lives for the run
    }();
    const QString path = dir.filePath(QStringLiteral("input.jpg"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    for (const bool ownReaders : {true, false}) {
        for (const std::uint32_t mask : {0xFFFFFFFFu, std::uint32_t(miImageSize | miBitDepth)}) {
            TMediaInfo info;
            try {
                info.RetreiveInfo(path, mask, ownReaders, cards);
            } catch (...) {
                __builtin_trap(); // nothing may escape the retrieval
            }
        }
    }
    return 0;
}
