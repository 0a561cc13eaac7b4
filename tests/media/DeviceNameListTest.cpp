// The list of cameras whose embedded pictures are not used: a device name
// is listed only as a whole entry of the list.

#include <gtest/gtest.h>

#include <QByteArray>

#include "media/MetadataImage.h"

namespace {

TEST(DeviceNameListTest, WholeEntriesOnly)
{
    const QByteArray list = "Panasonic:DMC-FX12|Canon:EOS 5D|";
    struct sCase
    {
        const char* name;
        QByteArray list;
        bool listed;
    };
    const sCase cases[] = {
        {"Panasonic:DMC-FX12", list, true},
        {"Canon:EOS 5D", list, true},
        // A part of an entry, or an entry within a longer name.
        {"Panasonic:DMC-FX1", list, false},
        {"anasonic:DMC-FX12", list, false},
        {"Canon:EOS 5", list, false},
        {"Canon:EOS 5D Mark II", list, false},
        {"Canon:EOS 5D|", list, false},
        // The case counts, as the camera writes it.
        {"canon:EOS 5D", list, false},
        // A camera without make and model is never listed.
        {"", "|Canon:EOS 5D|", false},
        {":", ":|", false},
        // The last entry needs its "|".
        {"Nikon:D70", "Canon:EOS 5D|Nikon:D70", false},
        {"Nikon:D70", "", false},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(IsDeviceNameListed(c.name, c.list), c.listed) << c.name << " in " << c.list.constData();
}

} // namespace
