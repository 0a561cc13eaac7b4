#pragma once

// The 12 MP JPEG of the image benchmarks (4000 x 3000, quality 90, 4:2:0: a
// plasma with sensor grain, encoded once by libjpeg-turbo) and the decoder
// they compare with: libjpeg-turbo at 1/8 DCT scale into a reused buffer.

#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include <QImage>

#include "common/ImageFixtures.h"

namespace benchjpeg {

// The 12 MP picture: a plasma with sensor grain, encoded once.
inline const std::vector<unsigned char>& Jpeg12MP()
{
    static const std::vector<unsigned char> file = [] {
        const QImage image = testutil::PlasmaImage(4000, 3000, 2024, 6).convertToFormat(QImage::Format_RGB888);
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr jerr{};
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_compress(&cinfo);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = static_cast<JDIMENSION>(image.width());
        cinfo.image_height = static_cast<JDIMENSION>(image.height());
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo); // YCbCr with 2 x 2 luma sampling: 4:2:0
        jpeg_set_quality(&cinfo, 90, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(static_cast<int>(cinfo.next_scanline)));
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        std::vector<unsigned char> out(buffer, buffer + size);
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return out;
    }();
    return file;
}

// One decoder and one pixel buffer for every picture, as a worker keeps them.
class TJpegEighth
{
public:
    TJpegEighth()
    {
        cinfo_.err = jpeg_std_error(&jerr_);
        jpeg_create_decompress(&cinfo_);
    }
    ~TJpegEighth() { jpeg_destroy_decompress(&cinfo_); }

    // Decodes at 1/8 scale into BGR rows, top-down.
    void Decode(const std::vector<unsigned char>& file)
    {
        jpeg_mem_src(&cinfo_, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&cinfo_, TRUE);
        cinfo_.scale_num = 1;
        cinfo_.scale_denom = 8;
        cinfo_.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&cinfo_);
        Width = static_cast<int>(cinfo_.output_width);
        Height = static_cast<int>(cinfo_.output_height);
        Stride = (Width * 3 + 3) / 4 * 4;
        if (Pixels.size() < static_cast<std::size_t>(Stride) * Height)
            Pixels.resize(static_cast<std::size_t>(Stride) * Height);
        while (cinfo_.output_scanline < cinfo_.output_height) {
            JSAMPROW row = Pixels.data() + static_cast<std::size_t>(cinfo_.output_scanline) * Stride;
            jpeg_read_scanlines(&cinfo_, &row, 1);
        }
        jpeg_finish_decompress(&cinfo_);
    }

    std::vector<unsigned char> Pixels;
    int Width = 0;
    int Height = 0;
    int Stride = 0;

private:
    jpeg_decompress_struct cinfo_{};
    jpeg_error_mgr jerr_{};
};

} // namespace benchjpeg
