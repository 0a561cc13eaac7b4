// Display names of codec identifiers, as the codec override log shows them.

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include <QString>

#include "mediabase/CodecIds.h"

namespace {

TEST(GetCodecIdName, NamesKnownIdentifiersAndNothingElse)
{
    struct sCase
    {
        std::int32_t Id;
        const char* Name;
        bool Found;
    };
    const sCase cases[] = {
        {0, "NONE", false}, // named, yet no codec
        {5, "RV10", true},
        {6, "RV20", true},
        {68, "RV30", true},
        {69, "RV40", true},
        {192, "AVS2", true},
        {1, "MPEG1VIDEO", true}, // the first codec
        {27, "H264", true},
        {173, "HEVC", true},
        {260, "QOI", true},
        {0x10000, "PCM_S16LE", true},
        {0x13001, "RA_288", true},
        {0x14000, "ROQ_DPCM", true},
        {0x15001, "MP3", true},
        {0x15058, "ATRAC9", true},
        {0x30001, "ICO", true},
        {0x30002, "RAW", true},
        {0x30003, "HEIF", true}, // the last one
        {-1, "", false},
        {10, "", false}, // a gap between named codecs
        {0x11000, "", false}, // ADPCM: no name of its own yet
        {0x30000, "", false},
        {0x30004, "", false},
        {std::numeric_limits<std::int32_t>::min(), "", false},
        {std::numeric_limits<std::int32_t>::max(), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        QString name = QStringLiteral("previous");
        bool found = !c.Found;
        const QString& returned = GetCodecIdName(name, c.Id, &found);
        EXPECT_EQ(&returned, &name);
        EXPECT_EQ(name, QLatin1String(c.Name));
        EXPECT_EQ(found, c.Found);
        QString again;
        EXPECT_EQ(GetCodecIdName(again, c.Id), QLatin1String(c.Name)); // found is optional
    }
}

} // namespace
