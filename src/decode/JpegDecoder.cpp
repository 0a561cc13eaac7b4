#include "decode/JpegDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "mediabase/DecoderSettings.h"

namespace {

// Rows handed to the library per call.
constexpr int kRowsPerCall = 16;

} // namespace

// The decompressor and what its callbacks reach: the error manager whose
// exit jumps back to the caller, and the progress monitor counting scans.
struct TJpegDecoder::sState
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool tooManyScans = false;
    int maxScans = 0;
    bool headerRead = false;
    JSAMPROW rows[kRowsPerCall];

    static sState* Of(j_common_ptr info) { return static_cast<sState*>(info->client_data); }

    static void ErrorExit(j_common_ptr info)
    {
        sState* state = Of(info);
        if (state->tooManyScans)
            std::snprintf(state->message, sizeof state->message, "More than %d scans", state->maxScans);
        else
            info->err->format_message(info, state->message);
        std::longjmp(state->jump, 1);
    }
    // Warnings (corrupt data the library gets over) are not printed.
    static void SilentOutput(j_common_ptr) {}
    static void Progress(j_common_ptr info)
    {
        if (!info->is_decompressor)
            return;
        if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > Of(info)->maxScans) {
            Of(info)->tooManyScans = true;
            ErrorExit(info);
        }
    }
};

TJpegDecoder::TJpegDecoder() : state_(std::make_unique<sState>())
{
    sState& s = *state_;
    s.info.err = jpeg_std_error(&s.error);
    s.error.error_exit = &sState::ErrorExit;
    s.error.output_message = &sState::SilentOutput;
    jpeg_create_decompress(&s.info);
    // The library's own buffers (a progressive picture's coefficients for the
    // whole picture) keep to the program's cap: beyond it the picture fails
    // with the library's message, as it has no backing store to turn to.
    s.info.mem->max_memory_to_use = long(kMaxDecoderAllocation);
    s.info.client_data = &s;
    s.progress.progress_monitor = &sState::Progress;
    s.info.progress = &s.progress;
}

TJpegDecoder::~TJpegDecoder()
{
    jpeg_destroy_decompress(&state_->info);
}

std::int32_t TJpegDecoder::ScaleDenominator(std::int32_t width, std::int32_t height, std::int32_t minSide)
{
    const std::int64_t side = std::min(width, height);
    for (const std::int32_t d : {8, 4, 2})
        if ((side + d - 1) / d >= minSide)
            return d;
    return 1;
}

void TJpegDecoder::Abort()
{
    if (state_->headerRead)
        jpeg_abort_decompress(&state_->info);
    state_->headerRead = false;
}

bool TJpegDecoder::ReadHeader(const std::uint8_t* bytes, std::uint64_t size)
{
    sState& s = *state_;
    Abort();
    Width = Height = Components = 0;
    Progressive = false;
    OutWidth = OutHeight = BitsPerPixel = Stride = 0;
    Pixels = nullptr;
    s.tooManyScans = false;
    s.maxScans = MaxScans;
    s.message[0] = '\0';
    if (bytes == nullptr || size == 0 || size > 0xFFFFFFFFu) {
        Message = QStringLiteral("No JPEG data");
        return false;
    }
    if (setjmp(s.jump) != 0) {
        jpeg_abort_decompress(&s.info);
        s.headerRead = false;
        Message = QString::fromLocal8Bit(s.message);
        return false;
    }
    jpeg_mem_src(&s.info, bytes, static_cast<unsigned long>(size));
    s.headerRead = true;
    jpeg_read_header(&s.info, TRUE);
    Width = std::int32_t(s.info.image_width);
    Height = std::int32_t(s.info.image_height);
    Components = s.info.num_components;
    Progressive = s.info.progressive_mode != 0;
    return true;
}

bool TJpegDecoder::Decode(std::int32_t minSide)
{
    sState& s = *state_;
    if (!s.headerRead) {
        Message = QStringLiteral("No JPEG header");
        return false;
    }
    if (setjmp(s.jump) != 0) {
        jpeg_abort_decompress(&s.info);
        s.headerRead = false;
        Pixels = nullptr;
        Message = QString::fromLocal8Bit(s.message);
        return false;
    }
    Denominator = minSide > 0 ? ScaleDenominator(Width, Height, minSide) : 1;
    s.info.scale_num = 1;
    s.info.scale_denom = unsigned(Denominator);
    s.info.dct_method = JDCT_IFAST;
    s.info.do_fancy_upsampling = FALSE;
    s.info.do_block_smoothing = FALSE;
    const bool grey = s.info.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK;
    s.info.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&s.info);
    OutWidth = std::int32_t(s.info.output_width);
    OutHeight = std::int32_t(s.info.output_height);
    BitsPerPixel = grey ? 8 : 24;
    Stride = OutWidth * (BitsPerPixel / 8);
    const std::size_t bytes = std::size_t(Stride) * std::size_t(OutHeight);
    if (pixels_.size() < bytes)
        pixels_.resize(bytes);
    if (cmyk && cmykRow_.size() < std::size_t(OutWidth) * 4 * kRowsPerCall)
        cmykRow_.resize(std::size_t(OutWidth) * 4 * kRowsPerCall);
    while (s.info.output_scanline < s.info.output_height) {
        const JDIMENSION first = s.info.output_scanline;
        const int count = int(std::min<JDIMENSION>(kRowsPerCall, s.info.output_height - first));
        for (int i = 0; i < count; ++i)
            s.rows[i] = cmyk ? cmykRow_.data() + std::size_t(i) * std::size_t(OutWidth) * 4
                             : pixels_.data() + std::size_t(first + JDIMENSION(i)) * std::size_t(Stride);
        const JDIMENSION read = jpeg_read_scanlines(&s.info, s.rows, JDIMENSION(count));
        if (cmyk) {
            // Adobe's inverted CMYK, as the writers of such files store it.
            for (JDIMENSION i = 0; i < read; ++i) {
                const std::uint8_t* in = s.rows[i];
                std::uint8_t* out = pixels_.data() + std::size_t(first + i) * std::size_t(Stride);
                for (std::int32_t x = 0; x < OutWidth; ++x, in += 4, out += 3) {
                    const unsigned k = in[3];
                    out[0] = std::uint8_t(in[2] * k / 255);
                    out[1] = std::uint8_t(in[1] * k / 255);
                    out[2] = std::uint8_t(in[0] * k / 255);
                }
            }
        }
        if (read == 0)
            break;
    }
    jpeg_finish_decompress(&s.info);
    s.headerRead = false;
    Pixels = pixels_.data();
    return true;
}
