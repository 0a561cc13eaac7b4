// The quality tables: every row, the neighbours of the ranges, and the codec
// identifiers of image formats.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "media/FormatQuality.h"

namespace {

struct sRow
{
    std::vector<std::int32_t> Ids;
    float Weight;
    std::int32_t Class;
};

template <typename Factor>
void ExpectRows(Factor factor, const std::vector<sRow>& rows)
{
    for (const auto& row : rows) {
        for (std::int32_t id : row.Ids) {
            SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << id);
            std::int32_t cls = -7;
            EXPECT_EQ(factor(id, &cls), row.Weight);
            EXPECT_EQ(cls, row.Class);
            EXPECT_EQ(factor(id, nullptr), row.Weight); // the class is optional
        }
    }
}

std::vector<std::int32_t> Range(std::int32_t first, std::int32_t last)
{
    std::vector<std::int32_t> ids;
    for (std::int32_t id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

TEST(FormatQuality, ImageFormats)
{
    const auto image = [](std::int32_t code, std::int32_t* cls) {
        return ImageFormatCompressionFactor(static_cast<std::uint16_t>(code), cls);
    };
    ExpectRows(image, {
                          {{0x1002, 0x100F}, 10.0f, 2},
                          {{0x1003, 0x1006, 0x1013, 0x1014}, 1.0f, 1},
                          {{0x1010, 0x1011, 0x1012}, 0.9f, 0},
                          {{0x1007, 0x1008}, 0.7f, 0},
                          {{0x1001, 0x1004}, 0.6f, 0},
                          {{0x1005, 0x1009, 0x100A, 0x100B, 0x100C, 0x100D, 0x100E}, 0.1f, 0},
                          {{0, 0x1000, 0x1015, 0x2001, 0x4001, 0x8000, 0xFFFF}, 0.6f, 0},
                      });
}

TEST(FormatQuality, VideoCodecs)
{
    ExpectRows(VideoCodecCompressionFactor,
               {
                   {{25, 33, 45, 67, 146, 216, 217, 218}, 10.0f, 2},
                   {{13}, 1.0f, 1},
                   {{167, 173, 196, 226}, 0.9f, 0},
                   {{27, 71, 139, 179}, 0.8f, 0},
                   {{12, 14, 15, 16, 18}, 0.7f, 0},
                   {{3, 4, 17, 19, 20, 21, 30, 31, 32, 91, 92, 106}, 0.5f, 0},
                   {{2}, 0.3f, 0},
                   {{1, 5, 6, 7, 8, 9, 24, 29, 46, 68, 69, 70, 90, 242}, 0.1f, 0},
                   {{0, -1, 10, 11, 22, 23, 26, 28, 192, 0x10000, 0x15001, 0x30001, INT32_MIN, INT32_MAX}, 0.6f, 0},
               });
}

TEST(FormatQuality, AudioCodecs)
{
    std::vector<std::int32_t> lowest = Range(0x11000, 0x11033);
    const auto dpcm = Range(0x14001, 0x14008);
    lowest.insert(lowest.end(), dpcm.begin(), dpcm.end());
    EXPECT_EQ(Range(0x11000, 0x11033).size(), 52u);

    ExpectRows(AudioCodecCompressionFactor,
               {
                   {{0x1500C, 0x15010, 0x15020, 0x15026}, 8.0f, 2},
                   {{0x10016, 0x10017, 0x1001F, 0x10020}, 1.3f, 1},
                   {{0x10008, 0x10009, 0x1000A, 0x1000B, 0x10014, 0x10015, 0x1001D}, 1.2f, 1},
                   {{0x1000C, 0x1000D, 0x1000E, 0x1000F, 0x10010, 0x1001C, 0x10022}, 1.1f, 1},
                   {{0x10000, 0x10001, 0x10002, 0x10003, 0x10006, 0x10007, 0x10011, 0x10012, 0x10013, 0x10018,
                     0x10019, 0x1001A, 0x1001E, 0x10021, 0x10023, 0x10024},
                    1.0f, 1},
                   {{0x15002, 0x15005, 0x15008, 0x15019, 0x1501C, 0x15022}, 0.9f, 0},
                   {{0x15001, 0x15003, 0x15004, 0x1500D, 0x1500E, 0x15028, 0x1503C}, 0.7f, 0},
                   {{0x15000, 0x15006, 0x15007, 0x15058}, 0.5f, 0},
                   {lowest, 0.3f, 0},
                   {{0x10004, 0x10005, 0x1001B, 0x12000, 0x12001, 0x13000, 0x13001, 0x15009, 0x1500A, 0x1501F,
                     0x15027, 0x1502E, 0x15052, 0x15053},
                    0.1f, 0},
                   // Neighbours of the ranges, ROQ_DPCM, video ids and the unknown
                   {{0, -1, 0x10025, 0x10FFF, 0x11034, 0x14000, 0x14009, 0x1500B, 0x15011, 0x1503B, 0x15059,
                     0x12002, 0x13002, 27, 0x30002},
                    0.6f, 0},
               });
}

TEST(FormatQuality, ImageFormatToCodecId)
{
    const std::pair<std::uint16_t, std::int32_t> cases[] = {
        {0x1001, 7},        {0x1002, 61},  {0x1003, 78},  {0x1004, 96},  {0x1005, 97},
        {0x1006, 0x30001},  {0x1007, 88},  {0x1008, 259}, {0x1009, 136}, {0x100A, 62},
        {0x100B, 109},      {0x100C, 93},  {0x100D, 63},  {0x100E, 101}, {0x100F, 260},
        {0x1010, 171},      {0x1011, 0x30003}, {0x1012, 226}, {0x1013, 219}, {0x1014, 0x30002},
        {0x1000, 0},        {0x1015, 0},   {0, 0},        {0x2004, 0},   {0x4001, 0},
        {0xFFFF, 0},
    };
    for (const auto& [code, id] : cases)
        EXPECT_EQ(ImageFormatToCodecId(code), id) << std::hex << code;
}

} // namespace
