#pragma once

// A JPEG decoder on libjpeg-turbo for pictures that are sampled rather than
// shown: the fast integer DCT, no fancy upsampling, and decoding at the DCT
// scale that reduces most (1/8, 1/4, 1/2) while the decoded picture keeps a
// smaller side of at least the side asked. Colour pictures come out as
// 24-bit blue, green, red (CMYK ones converted), grey ones as 8-bit, rows
// top first.
//
// The header is read first (ReadHeader), so that a caller judges the size
// before a scanline is decoded; Decode then fills the decoder's own pixel
// buffer. The library's fatal errors return here through longjmp (no C++
// object lives between the jump and its target) and become a failure with
// the library's message; its warnings are not printed. A progressive
// picture of more than MaxScans scans is stopped, and so is one whose
// decoding needs more than the program's allocation cap at once.
//
// One decoder per thread; it keeps the decompressor, its row pointers and the
// pixel buffer from one picture to the next, so that a picture of a size
// met before allocates nothing of its own.

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

class TJpegDecoder
{
public:
    TJpegDecoder();
    ~TJpegDecoder();
    TJpegDecoder(const TJpegDecoder&) = delete;
    TJpegDecoder& operator=(const TJpegDecoder&) = delete;

    // Reads the header of the JPEG in the bytes, which must stay in place
    // until Decode returns. False with Message set when the library refuses
    // it. Width, Height and Components are then the stored picture's.
    bool ReadHeader(const std::uint8_t* bytes, std::uint64_t size);
    // Decodes the picture whose header was read, at the scale described
    // above for minSide (0: full size). False with Message set when the
    // library fails on the way.
    bool Decode(std::int32_t minSide);
    // Ends the picture whose header was read without decoding it.
    void Abort();

    // The DCT scale that reduces a width x height picture most while its
    // smaller decoded side stays at least minSide: 8 (1/8), 4, 2 or 1.
    static std::int32_t ScaleDenominator(std::int32_t width, std::int32_t height, std::int32_t minSide);

    // More scans than this end the decoding: ordinary progressive files
    // have about ten, crafted ones may have thousands of tiny ones.
    std::int32_t MaxScans = 500;

    // Of the header.
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Components = 0; // 1 grey, 3 colour, 4 CMYK or YCCK
    bool Progressive = false;
    // Of the decoded picture.
    std::int32_t Denominator = 1;
    std::int32_t OutWidth = 0;
    std::int32_t OutHeight = 0;
    std::int32_t BitsPerPixel = 0; // 8 or 24
    std::int32_t Stride = 0;       // bytes from one row to the next
    const std::uint8_t* Pixels = nullptr; // the top row; valid until the next picture
    QString Message;

private:
    struct sState;
    std::unique_ptr<sState> state_;
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint8_t> cmykRow_;
};
