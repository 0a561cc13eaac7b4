#pragma once

// The FFmpeg layer. FFmpeg is never linked: its five libraries are loaded at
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

#include <cstdint>
#include <mutex>

#include <QString>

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
    X(av_frame_make_writable, AVLibUtil)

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

constexpr int kAVFunctionCount = 69;

// The program-wide table. Filled by LoadRessources; read-only while decoders
// exist (tests may swap entries for fakes between decoder calls). Entries are
// not cleared by FreeRessources and must not be called afterwards.
sAVFunctions& AV();

// True when the five libraries are loaded and all 69 entries are resolved.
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
// the system's libraries by soname), then resolves the whole table. A library
// that cannot be opened, or whose version function gives another major than
// the build's, is logged and stays unloaded; loading goes on with the next.
// True when a handle or an entry is null afterwards.
bool LoadRessources(const QString& folder);
// True when one of the five library files is missing from the folder (tested
// in the order avcodec, avformat, avutil, swresample, swscale).
bool CheckAVcodecDlls(const QString& folder);
// Resolves the 69 names in table order from the loaded libraries; true when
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
