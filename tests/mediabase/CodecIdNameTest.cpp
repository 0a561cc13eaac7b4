// Display names of codec identifiers, as the properties, the codec cards and
// the logs show them.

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
        {1, "MPEG1", true}, // the first codec
        {5, "RV10", true},
        {27, "H264", true},
        {46, "MS", true},
        {173, "HEVC", true},
        {200, "AVUI", true}, // the end of the first run
        {201, "", false},    // the gap inside the video identifiers
        {202, "TARGA Y216", true},
        {226, "AV1", true},
        {265, "VQC", true},
        {266, "", false},
        {0x10000, "PCM S16LE", true},
        {0x1001F, "PCM PCM S64LE", true}, // the program's own spelling
        {0x10021, "PCM PCM F16LE", true},
        {0x10024, "PCM SGA", true},
        {0x10025, "", false},
        {0x11000, "ADPCM IMA QT", true},
        {0x11026, "ADPCM AICA", true},
        {0x1102C, "ADPCM AICA", true},
        {0x1102D, "ADPCM IMA", true},
        {0x11032, "ADPCM IMA", true},
        {0x11033, "ADPCM XMD", true},
        {0x11034, "", false},
        {0x13001, "RA 288", true},
        {0x14000, "ROQ DPCM", true},
        {0x15000, "MP2", true},
        {0x15066, "RKA", true},
        {0x16000, "", false},
        {0x17000, "FIRST SUBTITLE", true},
        {0x18008, "DVD NAV", true},
        {0x19000, "PROBE", true},
        {0x21001, "WRAPPED AVFRAME", true},
        {0x30000, "", false},
        {0x30001, "ICO", true},
        {0x30002, "RAW", true},
        {0x30003, "HEIF", true}, // the last one
        {0x30004, "", false},
        {-1, "", false},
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
