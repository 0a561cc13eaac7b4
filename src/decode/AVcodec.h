#pragma once

// The FFmpeg layer: the libraries and their function table, then the decoder
// object TAVcodec. FFmpeg is never linked: its five libraries are loaded at
// run time (the sonames of the release whose headers the build used) from the
// program's own folders or, failing that, from the system, and every call
// into FFmpeg goes through one program-wide function table, AV().
//
// Loading and unloading run on the main thread, before any decoder exists and
// after the last one is gone; in between, the table and the handles are read
// without a lock by every thread. CodecOpenLock() is the one lock of the
// layer: decoder objects hold it around avcodec_open2.
//
// Results follow the layer's convention: a bool is true on failure.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <QString>

#include "decode/PcmBufferList.h"
#include "decode/VideoSampling.h"
#include "fingerprint/AudioHash.h"
#include "fingerprint/VideoHash.h"
#include "mediabase/DecoderSettings.h"
#include "mediabase/MediaItemServices.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/display.h>
#include <libavutil/eval.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// The five libraries in load order (each after the ones it imports).
enum eAVLibrary : int {
    AVLibUtil = 0,
    AVLibSwresample = 1,
    AVLibSwscale = 2,
    AVLibCodec = 3,
    AVLibFormat = 4,
    AVLibCount = 5,
};

// The table's entries in order, each with the library that exports it. The
// order is the table's layout.
#define QUENLOWE_AV_FUNCTIONS(X)                                                                                      \
    X(av_dict_get, AVLibUtil)                                                                                         \
    X(av_dict_set, AVLibUtil)                                                                                         \
    X(av_dict_free, AVLibUtil)                                                                                        \
    X(av_stream_get_side_data, AVLibFormat)                                                                           \
    X(av_display_rotation_get, AVLibUtil)                                                                             \
    X(av_strtod, AVLibUtil)                                                                                           \
    X(av_d2q, AVLibUtil)                                                                                              \
    X(avformat_version, AVLibFormat)                                                                                  \
    X(swscale_version, AVLibSwscale)                                                                                  \
    X(avcodec_version, AVLibCodec)                                                                                    \
    X(avutil_version, AVLibUtil)                                                                                      \
    X(swresample_version, AVLibSwresample)                                                                            \
    X(av_find_input_format, AVLibFormat)                                                                              \
    X(avformat_alloc_context, AVLibFormat)                                                                            \
    X(avformat_open_input, AVLibFormat)                                                                               \
    X(avformat_find_stream_info, AVLibFormat)                                                                         \
    X(avcodec_find_decoder, AVLibCodec)                                                                               \
    X(avformat_close_input, AVLibFormat)                                                                              \
    X(avcodec_open2, AVLibCodec)                                                                                      \
    X(avcodec_close, AVLibCodec)                                                                                      \
    X(av_free, AVLibUtil)                                                                                             \
    X(av_frame_alloc, AVLibUtil)                                                                                      \
    X(av_frame_get_buffer, AVLibUtil)                                                                                 \
    X(av_frame_unref, AVLibUtil)                                                                                      \
    X(av_frame_free, AVLibUtil)                                                                                       \
    X(av_read_frame, AVLibFormat)                                                                                     \
    X(av_packet_unref, AVLibCodec)                                                                                    \
    X(avcodec_alloc_context3, AVLibCodec)                                                                             \
    X(avcodec_free_context, AVLibCodec)                                                                               \
    X(av_image_alloc, AVLibUtil)                                                                                      \
    X(av_freep, AVLibUtil)                                                                                            \
    X(sws_scale, AVLibSwscale)                                                                                        \
    X(sws_getContext, AVLibSwscale)                                                                                   \
    X(avcodec_find_encoder, AVLibCodec)                                                                               \
    X(av_init_packet, AVLibCodec)                                                                                     \
    X(sws_freeContext, AVLibSwscale)                                                                                  \
    X(av_samples_get_buffer_size, AVLibUtil)                                                                          \
    X(av_seek_frame, AVLibFormat)                                                                                     \
    X(avformat_seek_file, AVLibFormat)                                                                                \
    X(avformat_free_context, AVLibFormat)                                                                             \
    X(sws_getCachedContext, AVLibSwscale)                                                                             \
    X(av_dump_format, AVLibFormat)                                                                                    \
    X(avcodec_flush_buffers, AVLibCodec)                                                                              \
    X(av_image_fill_arrays, AVLibUtil)                                                                                \
    X(av_image_get_buffer_size, AVLibUtil)                                                                            \
    X(av_get_pix_fmt_name, AVLibUtil)                                                                                 \
    X(av_image_copy, AVLibUtil)                                                                                       \
    X(av_find_best_stream, AVLibFormat)                                                                               \
    X(av_get_media_type_string, AVLibUtil)                                                                            \
    X(av_strerror, AVLibUtil)                                                                                         \
    X(avcodec_send_packet, AVLibCodec)                                                                                \
    X(avcodec_receive_frame, AVLibCodec)                                                                              \
    X(avcodec_receive_packet, AVLibCodec)                                                                             \
    X(avcodec_send_frame, AVLibCodec)                                                                                 \
    X(avcodec_parameters_alloc, AVLibCodec)                                                                           \
    X(avcodec_parameters_free, AVLibCodec)                                                                            \
    X(avcodec_parameters_copy, AVLibCodec)                                                                            \
    X(avcodec_parameters_from_context, AVLibCodec)                                                                    \
    X(avcodec_parameters_to_context, AVLibCodec)                                                                      \
    X(av_packet_alloc, AVLibCodec)                                                                                    \
    X(av_packet_free, AVLibCodec)                                                                                     \
    X(av_parser_init, AVLibCodec)                                                                                     \
    X(av_parser_parse2, AVLibCodec)                                                                                   \
    X(av_parser_close, AVLibCodec)                                                                                    \
    X(av_get_sample_fmt_name, AVLibUtil)                                                                              \
    X(av_get_bytes_per_sample, AVLibUtil)                                                                             \
    X(av_sample_fmt_is_planar, AVLibUtil)                                                                             \
    X(av_get_packed_sample_fmt, AVLibUtil)                                                                            \
    X(av_frame_make_writable, AVLibUtil)                                                                              \
    X(av_max_alloc, AVLibUtil)

// The function table: one pointer per entry, typed as FFmpeg's headers
// declare the function; null until resolved. av_init_packet is deprecated in
// this release but still part of the table.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
struct sAVFunctions
{
#define QUENLOWE_AV_ENTRY(name, library) decltype(&::name) name = nullptr;
    QUENLOWE_AV_FUNCTIONS(QUENLOWE_AV_ENTRY)
#undef QUENLOWE_AV_ENTRY
};
#pragma GCC diagnostic pop

constexpr int kAVFunctionCount = 70;

// Holds a decoder about to be opened to the program's pixel bound
// (kMaxDecodedPixels): a frame beyond it fails to decode, with FFmpeg's error.
void LimitDecoder(AVCodecContext* codecContext);
// avformat_find_stream_info with the decoders it opens to probe the streams
// held to the same bound.
int FindStreamInfoWithinLimits(AVFormatContext* formatContext);

// The program-wide table. Filled by LoadRessources; read-only while decoders
// exist (tests may swap entries for fakes between decoder calls). Entries are
// not cleared by FreeRessources and must not be called afterwards.
sAVFunctions& AV();

// True when the five libraries are loaded and all 70 entries are resolved.
bool IsAVcodecUsable();
// True when the five library handles are set (what a decoder object needs to
// exist).
bool AreAVcodecDllsLoaded();
// The handle of one library, null while it is not loaded.
void* GetAVcodecLibraryHandle(eAVLibrary library);

// The file name (soname) of a library: "libavutil.so.57", "libswresample.so.4",
// "libswscale.so.6", "libavcodec.so.59", "libavformat.so.59" for FFmpeg 5.1.
QString GetAVcodecLibraryFileName(eAVLibrary library);
// The major version the build expects of a library (from the headers).
int GetAVcodecLibraryMajor(eAVLibrary library);

// alternative false: the default folder, "<version>/x32/w7+" in the media
// libraries' folder (GetUserTempDir); true: the alternative folder,
// "Exe/<version>/AVC/x32/w7+" in the working folder.
QString GetAVcodecDllDir(bool alternative);
// The package of the libraries: install folder + "/Extra_x32.lib".
QString GetAVcodecPackagePath();

// Loads from folder every library whose handle is still null (an empty folder:
// the system's libraries by soname), then resolves the whole table, and
// routes FFmpeg's own messages to the program's log (an error as Error, a
// warning as Warning, information as Info, verbose as Verbose; debug and
// trace dropped), so that none reaches standard error, and caps each of
// FFmpeg's allocations at kMaxDecoderAllocation. A library
// that cannot be opened, or whose version function gives another major than
// the build's, is logged and stays unloaded; loading goes on with the next.
// True when a handle or an entry is null afterwards.
bool LoadRessources(const QString& folder);
// True when one of the five library files is missing from the folder (tested
// in the order avcodec, avformat, avutil, swresample, swscale).
bool CheckAVcodecDlls(const QString& folder);
// Resolves the 70 names in table order from the loaded libraries; true when
// an entry is null.
bool LoadAVcodecFunctions();

// 0 loaded; 1 the libraries are missing and the package failed to install
// into the folder (or there is no package: then nothing is logged and the
// folder is not touched); 2 the files are there but failed to load (the
// folder is kept, and so are the handles that did load).
int InstallAndLoadLib(const QString& folder);
// The same with a given package in place of GetAVcodecPackagePath().
int InstallAndLoadLibFrom(const QString& folder, const QString& package);
// The default folder, then the alternative folder, then the system's
// libraries: 0 when one of them loaded; else the result of the alternative
// folder (1 or 2), after one Error entry.
int InstallAndLoadLib();

// Maps the system's FFmpeg libraries into the process on a thread of its own
// while the start-up goes on, so that InstallAndLoadLib() finds them mapped
// when it loads them. Only when the loader will take the system's libraries
// for certain (neither candidate folder holds them and there is no package):
// another library of the same name must not be in the process when it loads
// from a folder. It touches none of the loader's state (handles, function
// table), logs nothing and changes no result: its own references are dropped
// by Release, after which the libraries stay mapped only if the loader holds
// them. Release (and the destructor) waits for the thread.
// Thread safety: one owner thread calls Release and the destructor.
class TAVcodecPreload
{
public:
    TAVcodecPreload();
    ~TAVcodecPreload();
    TAVcodecPreload(const TAVcodecPreload&) = delete;
    TAVcodecPreload& operator=(const TAVcodecPreload&) = delete;

    void Release();

private:
    std::thread thread_;
    std::array<void*, AVLibCount> handles_{};
};

// "major.minor.micro" of a packed FFmpeg version (60.10.100).
QString AVVersionToStr(int version);
// "libavcodec:59.37.100 libavformat:... libswscale:6.7.100 )", a library
// whose version function is not resolved giving "<name>_version function not
// found! " in its place.
QString GetAVcodecVersions();

// Unloads the libraries (UnloadAVcodecDlls). Safe twice and without a load.
void FreeRessources();
// Frees each loaded library in the order avutil, swresample, avcodec,
// avformat, swscale and clears its handle.
void UnloadAVcodecDlls();

// The program-wide lock held around the opening of codecs. It lives as long
// as the process, so a late opener never meets a freed lock.
std::mutex& CodecOpenLock();

// ---------------------------------------------------------------------------
// The decoder object

class TBitmapEx;
class TMediaInfo;
class TScanItem;
struct CodecIdCard;
class TIdCardsCodec;
struct TLuminanceSampler;

// Size rule of AVFrame2BMP: the frame is divided by the scales, then held to
// the minimums (see AVFrame2BMP).
struct sScaleRule
{
    float ScaleX = 1.0f;
    float ScaleY = 1.0f;
    std::int32_t MinWidth = 0;
    std::int32_t MinHeight = 0;
    bool KeepRatio = false;
    // Instead of the above: a frame wider than MinWidth or higher than
    // MinHeight is reduced to fit within MinWidth x MinHeight, proportions
    // kept (the other side rounded to the nearest, at least 1); the scales
    // and KeepRatio are not read.
    bool FitWithin = false;
};

// A picture handed back by AVFrame2BMP: a complete BMP file image in Data
// (new[]; the caller deletes it with delete[] when it sets OwnsData), the
// decoded size (not the scaled one) and the source's bytes per pixel.
struct sBmpBuffer
{
    bool OwnsData = false;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::uint8_t* Data = nullptr;
    std::int32_t Size = 0;
    std::int32_t BytesPerPixel = 0;
};

// AVFrame2BMP flags and kinds.
namespace eFrameFlag {
enum : int {
    Hash = 1,
    Thumbnail = 2,
    BlankTest = 4, // video only
    Stripe = 8,    // video only
};
}
namespace eFrameKind {
enum : int {
    Image = 1,
    Video = 2,
};
}

// The thumbnail cache's writers, the scan item's log form and the other
// operations on scan items (sThumbnailWriters, SetThumbnailWriters) are the
// table of mediabase/MediaItemServices.h.


// The screen size that bounds video thumbnails: set by the main thread, read
// by any; 1920 x 1080 until set.
void SetThumbnailScreenSize(std::int32_t width, std::int32_t height);
void GetThumbnailScreenSize(std::int32_t& width, std::int32_t& height);
// The side of a still picture's thumbnail: the screen's width rounded down
// to a multiple of 24 (1366 gives 1344).
std::int32_t ImageThumbnailSide();

// Bits per pixel of a decoded picture: 24 for MJPEG whatever the format, else
// the pixel format's (FFmpeg's numbering of 5.1), 0 for a format outside it.
std::int32_t GetBitsPerPixel(std::int32_t codecId, std::int32_t pixelFormat);

// A stream's clockwise rotation in degrees, 0 to 359, from its "rotate" tag
// or its display matrix (-90 gives 270); 0 without a stream or a readable angle.
std::int32_t StreamRotationDegrees(const AVStream* stream);

// The decoder's output as the audio path sees it, built once per file:
// FFmpeg's sample format (AVSampleFormat), the bytes of one channel sample,
// the channel count and whether each channel has its own plane. A format
// outside 0 to 9 counts as 1 byte, packed, and is never converted.
struct sAudioSampleFormat
{
    std::int32_t Format = -1;
    std::int32_t BytesPerSample = 1;
    std::int32_t Channels = 0;
    bool Planar = false;
};

// The FFmpeg decoder object: one per thread or window, used for one file at a
// time by its owner only. Its decoding paths set the per-file fields (Item,
// FilePath, LogDetails, Rotation, Orientation, TimeBase ...) at the start of
// each file and call the operations below; every FFmpeg error met on the way
// is appended to LogDetails as "\r\rAvCodecError=" and the code, and
// LogDetails is the dump of every log entry about the file. Failures are
// logged and returned (a bool is true on failure), never thrown. The scaler,
// the BMP picture and the BMP encoder of AVFrame2BMP are kept from one frame
// to the next while their size and format stay.
class TAVcodec : public TVideoHash
{
public:
    // Throws ExceptionEx "AVcodec: Error with Dlls!" when a library is not
    // loaded. terminated: the owner thread's stop flag, or null; sampler: the
    // image worker's luminance sampler (kind 1, flag 1 fills its grid), or null.
    TAVcodec(bool serializeOpen, const std::atomic<bool>* terminated, TLuminanceSampler* sampler);
    ~TAVcodec();

    TAVcodec(const TAVcodec&) = delete;
    TAVcodec& operator=(const TAVcodec&) = delete;

    // avcodec_open2, under CodecOpenLock() when SerializeOpen is set.
    int OpenCodec(AVCodecContext* codecContext, const AVCodec* codec, AVDictionary** options);
    // One send-packet / receive-frame step: 0 a frame was received;
    // AVERROR_EOF; -42 the decoder wants more input and retry is false;
    // AVERROR_BUG after the 101st try-again answer in a row (retry sends the
    // same packet again); any other negative code, logged.
    int Decode(AVCodecContext* codecContext, AVFrame* frame, AVPacket* packet, bool retry);
    // One send-frame / receive-packet step: 0 (with or without a packet), or
    // the negative code of a failed send or receive, logged.
    int Encode(AVCodecContext* codecContext, AVPacket* packet, AVFrame* frame);

    // The format context of FilePath (the path as the file-name codec encodes
    // it), with this object's interrupt callback; 0 or FFmpeg's code (context
    // then null). Close it with avformat_close_input.
    int OpenInput(AVFormatContext** formatContext, AVDictionary** options = nullptr);
    // avformat_find_stream_info and av_read_frame under the interrupt callback's
    // time limit.
    int FindStreamInfo(AVFormatContext* formatContext);
    int ReadFrame(AVFormatContext* formatContext, AVPacket* packet);
    // The callback for format contexts the paths open themselves: it stops a
    // blocking call when the owner's flag is set or 60 s have passed since
    // StartBlockingCall.
    AVIOInterruptCB InterruptCallback();
    void StartBlockingCall();
    static constexpr std::chrono::seconds kBlockingCallLimit{60};

    // The stream's duration in its time-base units, or AV_NOPTS_VALUE: the
    // stream's own, else from its frame count (video with a known frame
    // rate), else from the container's, else (with a codec context) by
    // decoding the end of the file.
    std::int64_t GetStreamDurationTB(AVFormatContext* formatContext, std::int32_t streamIndex,
                                     AVCodecContext* codecContext);
    // The stream's rotation in degrees, 0 to 359, from its "rotate" tag or its
    // display matrix.
    std::int32_t GetStreamRotation(const AVStream* stream);
    // 90, 270 or 180 for the EXIF orientations 8, 6 and 3 of the dictionary's
    // "Orientation" entry; 0 otherwise.
    std::int32_t GetFrameOrientation(const AVDictionary* metadata);
    // The EXIF orientation itself: the entry's leading decimal number modulo
    // 256; 0 without an entry.
    std::uint8_t GetFrameExifOrientation(const AVDictionary* metadata);

    // Turns a decoded frame into a BMP file image in dstFormat (BGR24 or
    // GRAY8), scaled by the rule, then: kind 1, flag 2 the item's thumbnail,
    // flag 1 the luminance grid; kind 2, flag 1 the frame hash into frameHash,
    // flag 2 the thumbnail and flag 8 a stripe picture of a frame that is not
    // blank (flag 4 tests it). picture (optional) receives a copy of the BMP.
    bool AVFrame2BMP(AVCodecContext* codecContext, AVFrame* frame, std::int32_t kind, AVPixelFormat dstFormat,
                     std::int32_t flags, const sScaleRule* rule, VideoSubHash* frameHash, sBmpBuffer* picture);
    bool CreateVideoThumbnail(const std::uint8_t* bmp, std::int32_t size);
    bool CreateVideoStripe(const std::uint8_t* bmp, std::int32_t size, std::int32_t timeStamp);

    // Video frame sampling, through the item operations of the installed
    // sThumbnailWriters and with the decoder's Settings. infoOnly: the
    // stream's facts into info alone; thumbnailOnly: the facts, then the
    // first window until the thumbnail is made; neither: the full run, every
    // window's usable frame hashes stored by time in the item's frame maps,
    // wide gaps filled, the thumbnail and the stripe pictures written. 0 done
    // (also when a completion failed), 3 failed (logged), 1 stopped by the
    // owner's flag (whatever else happened).
    std::int32_t ProcessVideo(TScanItem* item, TVideoStreamInfo& info, bool infoOnly, bool thumbnailOnly,
                              std::int32_t analysisMode);
    // One sampling run over window k of the open stream: 0 the run is over
    // (its end or frame limit reached, the decoder at the end of the stream,
    // the thumbnail of a thumbnailOnly run made, or the owner's flag set); 1 the
    // stream ran out first; -1 failure (logged). fullRun allows stripe pictures.
    std::int32_t ProcessVideoNext1(AVFormatContext* formatContext, std::int32_t streamIndex,
                                   AVCodecContext* codecContext, const sVideoSegmentPlan& plan,
                                   const sFrameRequest& request, std::int32_t k, bool thumbnailOnly, bool fullRun);
    // Fills the wide gaps between the stored frames of window k, one frame a
    // whole second (SPRS), by the rules of GetGapParams with the interval mode
    // given (<= 0: none): 0 done, 1 stopped by the owner's flag, negative the
    // result of the run that failed.
    std::int32_t CompleteGaps(AVFormatContext* formatContext, std::int32_t streamIndex, AVCodecContext* codecContext,
                              const sVideoSegmentPlan& plan, std::int32_t k, std::int32_t mode);

    // A still picture through FFmpeg, its mode by the arguments: picture
    // given, the first frame as a BGR24 BMP file image in picture (Data new[]
    // for the caller, Width and Height the decoded size; reduced to fit within
    // 1008 x 1008, proportions kept, when a side is larger); else thumbnail, the item's thumbnail
    // from the frame held to the thumbnail side, proportions kept; else hash,
    // the frame in 8-bit grey (1008 x 1008 as above) for the luminance
    // sampler's grid; none of them, the facts only, no decoder opened. info,
    // when given, receives width, height, bit depth and codec, and the
    // rotation (a TIFF card's from its EXIF orientation in every mode, other
    // pictures' from the decoded frame). 0 done, 3 failed (logged; a picture
    // too small or too large for the image limits at level Verbose, its facts
    // kept).
    std::int32_t ProcessImage(TScanItem* item, bool thumbnail, bool hash, TMediaInfo* info, sBmpBuffer* picture);
    // The first packet of the stream decoded and converted for the mode: 0,
    // or -1 on failure (a failed read logged here).
    std::int32_t ProcessImageNext1(std::int32_t streamIndex, AVFormatContext* formatContext,
                                   AVCodecContext* codecContext, bool thumbnail, bool hash, TMediaInfo* info,
                                   sBmpBuffer* picture);

    // Audio through FFmpeg: the facts of the file's first audio stream into
    // info (cleared by the caller), then, unless factsOnly, its sound decoded
    // into 16-bit PCM: into list when one is given (up to IPCMD ms, its format
    // set by the first frame), else into the decoder's audio fingerprint
    // engine, whose result code ends in info->Error. The sound is read at the
    // rate its frames come at (info->SampleRate follows): a decoder that
    // changes it before any sound has the list start again, or the
    // fingerprint go on, at the new rate; a change after that ends the sound. 0 done, 1 stopped by the
    // owner's flag, 3 failed (logged; with a fingerprint asked, Error is then
    // never 0).
    std::int32_t ProcessAudio(TScanItem* item, TAudioStreamInfo* info, bool factsOnly, TPcmBufferList* list);
    // The packet loop over the open stream: 0 at its end or once the
    // fingerprint or the list needs no more, 1 stopped, 3 a read or decoding
    // failure. With a hash, ComputeHash closes the run whatever ended it.
    std::int32_t ProcessAudioNext1(TAudioStreamInfo* info, const sAudioSampleFormat* format,
                                   std::int32_t streamIndex, AVFormatContext* formatContext,
                                   AVCodecContext* codecContext, TAudioHash* hash, TPcmBufferList* list);
    // Decodes one packet and converts its frames: 0 (goOn false once no more
    // sound is wanted), or the negative code of a failed send or receive,
    // logged.
    int DecodeAudio(AVCodecContext* codecContext, AVFrame* frame, AVPacket* packet, TAudioStreamInfo* info,
                    const sAudioSampleFormat* format, TAudioHash* hash, TPcmBufferList* list, bool* goOn);
    // One decoded frame of frames samples per channel into 16-bit PCM for the
    // hash (one value a frame, the mean of the first two channels) and for
    // the list (the table of the WAV formats). plane1 only for planar formats
    // of two channels or more. True while more sound is wanted.
    bool ConvertAudioFrame(TAudioHash* hash, TAudioStreamInfo* info, const sAudioSampleFormat* format,
                           const std::uint8_t* plane0, const std::uint8_t* plane1, std::int64_t frames,
                           std::int32_t channels, TPcmBufferList* list);
    // The audio stream's duration in units of TimeBase: its own; else its
    // frame count times the codec's frame size; else the container's (0:
    // AV_NOPTS_VALUE).
    std::int64_t AudioDurationTB(AVFormatContext* formatContext, const AVStream* stream,
                                 const AVCodecContext* codecContext) const;
    // The description of a codec context's output.
    static sAudioSampleFormat AudioSampleFormatOf(std::int32_t format, std::int32_t channels);

    // A time in ms as units of TimeBase and back, rounded to the nearest,
    // halves away from zero; held within +-2^62 so that sums stay exact.
    std::int64_t MsToUnits(std::int64_t ms) const;
    std::int64_t UnitsToMs(std::int64_t units) const;

    // Appends "\r\rAvCodecError=" + code to LogDetails.
    void AppendError(int code);

    TLuminanceSampler* LumSampler = nullptr; // not owned
    bool ThumbnailDone = false;
    std::map<std::uint32_t, std::uint32_t> StripeFrames;
    std::int32_t ConvCapacity = 0;               // of ConvBuffer, in 16-bit samples
    std::unique_ptr<std::int16_t[]> ConvBuffer;  // reused sample conversion buffer
    // The WAV buffer list of the current file holds audible sound (a 16-bit
    // value over 300 in magnitude; anything for 8-bit lists).
    bool ListSound = false;
    bool SerializeOpen = true;
    std::int32_t AnalysisMode = 0;
    AVRational TimeBase = {0, 1};
    AVRational FrameRate = {0, 1};
    std::int64_t StartTime = 0;
    QString FilePath;
    QString LogDetails;
    TScanItem* Item = nullptr;                   // not owned
    std::int16_t Rotation = 0;
    // A still picture's EXIF orientation (GetFrameExifOrientation of its
    // frame), 0 when none was read: the image grid shows the picture as the
    // orientation does, mirrors included; without one, Rotation turns it.
    std::uint8_t Orientation = 0;
    const CodecIdCard* CodecCard = nullptr;      // not owned
    std::int64_t StreamDurationTB = 0;
    const std::atomic<bool>* Terminated = nullptr;
    // The decoders' settings, handed in by the owner (the search's snapshot,
    // the window's record) before the first file: the video sampling, the
    // image limits, the length of the player's sound buffer. The program's
    // defaults until then.
    sDecoderSettings Settings;
    // The codecs' catalogue (not owned), handed in by the owner; null: no
    // codec has a card, so none is refused.
    const TIdCardsCodec* CodecCards = nullptr;
    // The millisecond clock that times seeks.
    std::uint64_t (*TickCount)() = &SteadyTickCount;
    static std::uint64_t SteadyTickCount();

private:
    // The scaler, scaled picture and BMP encoder of one size in use. A video
    // converts its frames at up to three sizes (hash, thumbnail, stripe), so
    // a set is kept per size and none is given up for another.
    struct sConversion
    {
        SwsContext* Scaler = nullptr;
        AVFrame* Picture = nullptr; // the scaled frame, reference-counted
        AVCodecContext* Encoder = nullptr;
        std::int32_t SourceWidth = 0;
        std::int32_t SourceHeight = 0;
        std::int32_t SourceFormat = -1;
        std::int32_t Width = 0;
        std::int32_t Height = 0;
        std::int32_t Format = -1;
        std::uint64_t LastUse = 0;
    };
    static constexpr int kConversionSets = 4;

    // The start of every decoding path: Item, FilePath (the item's local
    // path; a copy that fails throws ExceptionEx), LogDetails (the item's log
    // form) and no CodecCard yet.
    void BeginFile(const sThumbnailWriters& services, TScanItem* item);
    void LogFailure(int line, const char* function, const QString& message);
    void LogVideo(int line, const QString& message, int level, const QString& details);
    bool IsTerminated() const { return Terminated != nullptr && Terminated->load(); }
    static int Interrupt(void* opaque);
    // The BMP encoder for w x h in format, opened anew only when one of them changed.
    // The set for a conversion, found or made in place of the one used least lately.
    sConversion& ConversionFor(std::int32_t sourceWidth, std::int32_t sourceHeight, AVPixelFormat source,
                               std::int32_t w, std::int32_t h, AVPixelFormat format);
    bool PrepareEncoder(sConversion& set, std::int32_t w, std::int32_t h, AVPixelFormat format);
    bool PreparePicture(sConversion& set, std::int32_t w, std::int32_t h, AVPixelFormat format);
    void FreeConversion(sConversion& set);
    void FreeConversion();
    // ProcessAudio but for the owner's flag.
    std::int32_t AudioOfFile(TScanItem* item, TAudioStreamInfo* info, bool factsOnly, TPcmBufferList* list);
    // Steps of ProcessVideo.
    void PrepareStripeFolder(const sThumbnailWriters& services, TScanItem* item);
    std::int32_t SampleVideo(const sThumbnailWriters& services, TVideoStreamInfo& info, bool infoOnly,
                             bool thumbnailOnly);
    void CompleteWindow(const sThumbnailWriters& services, AVFormatContext* formatContext, std::int32_t streamIndex,
                        AVCodecContext* codecContext, const sVideoSegmentPlan& plan, const sFrameRequest& request,
                        std::int32_t k);
    // Seeks the stream to target: 0, 1 (nothing there) or -1 (logged).
    std::int32_t SeekVideo(AVFormatContext* formatContext, std::int32_t streamIndex, AVCodecContext* codecContext,
                           std::int64_t target);
    bool HashGrid(const std::uint8_t* bmp, std::int32_t size, AVCodecContext* codecContext);

    std::chrono::steady_clock::time_point deadline_;
    std::array<sConversion, kConversionSets> conversions_;
    std::uint64_t conversionUses_ = 0;
    AVPacket* packet_ = nullptr;
    // The packet and frame of video sampling, and the frame lists of gap
    // completion, kept from one video to the next.
    AVPacket* videoPacket_ = nullptr;
    AVFrame* videoFrame_ = nullptr;
    // The audio fingerprint engine, kept from one file to the next.
    std::unique_ptr<TAudioHash> audioHash_;
    // FilePath as the file-name codec encodes it, one array from file to file.
    QByteArray filePathBytes_;
    TVideoFrameList windowFrames_;
    TVideoFrameList gapFrames_;
};
