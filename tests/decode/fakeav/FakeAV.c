/* A stand-in for one FFmpeg library, exporting the names the program takes
   from that library and nothing else; no library it depends on, no soname.
   FAKE_LIBRARY selects the library (1 avutil, 2 swresample, 3 swscale,
   4 avcodec, 5 avformat); FAKE_OMIT leaves out av_find_best_stream;
   FAKE_MAJOR_SHIFT moves the major version off the headers' one. The
   version is major.1.library. */

#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/version.h>
#include <libswresample/version_major.h>
#include <libswscale/version_major.h>

#ifndef FAKE_MAJOR_SHIFT
#define FAKE_MAJOR_SHIFT 0
#endif

#define FAKE_VERSION(major) ((unsigned)(((major) + FAKE_MAJOR_SHIFT) << 16 | 1 << 8 | FAKE_LIBRARY))
#define FAKE(name) \
    __attribute__((visibility("default"))) int name(void) { return 0; }

#if FAKE_LIBRARY == 1
__attribute__((visibility("default"))) unsigned avutil_version(void) { return FAKE_VERSION(LIBAVUTIL_VERSION_MAJOR); }
FAKE(av_dict_get) FAKE(av_dict_set) FAKE(av_dict_free) FAKE(av_display_rotation_get) FAKE(av_strtod) FAKE(av_d2q)
FAKE(av_free) FAKE(av_frame_alloc) FAKE(av_frame_get_buffer) FAKE(av_frame_unref) FAKE(av_frame_free)
FAKE(av_image_alloc) FAKE(av_freep) FAKE(av_samples_get_buffer_size) FAKE(av_image_fill_arrays)
FAKE(av_image_get_buffer_size) FAKE(av_get_pix_fmt_name) FAKE(av_image_copy) FAKE(av_get_media_type_string)
FAKE(av_strerror) FAKE(av_get_sample_fmt_name) FAKE(av_get_bytes_per_sample) FAKE(av_sample_fmt_is_planar)
FAKE(av_get_packed_sample_fmt) FAKE(av_frame_make_writable) FAKE(av_max_alloc)
#elif FAKE_LIBRARY == 2
__attribute__((visibility("default"))) unsigned swresample_version(void)
{
    return FAKE_VERSION(LIBSWRESAMPLE_VERSION_MAJOR);
}
#elif FAKE_LIBRARY == 3
__attribute__((visibility("default"))) unsigned swscale_version(void) { return FAKE_VERSION(LIBSWSCALE_VERSION_MAJOR); }
FAKE(sws_scale) FAKE(sws_getContext) FAKE(sws_freeContext) FAKE(sws_getCachedContext)
#elif FAKE_LIBRARY == 4
__attribute__((visibility("default"))) unsigned avcodec_version(void) { return FAKE_VERSION(LIBAVCODEC_VERSION_MAJOR); }
FAKE(avcodec_find_decoder) FAKE(avcodec_open2) FAKE(avcodec_close) FAKE(av_packet_unref) FAKE(avcodec_alloc_context3)
FAKE(avcodec_free_context) FAKE(avcodec_find_encoder) FAKE(av_init_packet) FAKE(avcodec_flush_buffers)
FAKE(avcodec_send_packet) FAKE(avcodec_receive_frame) FAKE(avcodec_receive_packet) FAKE(avcodec_send_frame)
FAKE(avcodec_parameters_alloc) FAKE(avcodec_parameters_free) FAKE(avcodec_parameters_copy)
FAKE(avcodec_parameters_from_context) FAKE(avcodec_parameters_to_context) FAKE(av_packet_alloc) FAKE(av_packet_free)
FAKE(av_parser_init) FAKE(av_parser_parse2) FAKE(av_parser_close)
#elif FAKE_LIBRARY == 5
__attribute__((visibility("default"))) unsigned avformat_version(void)
{
    return FAKE_VERSION(LIBAVFORMAT_VERSION_MAJOR);
}
FAKE(av_stream_get_side_data) FAKE(av_find_input_format) FAKE(avformat_alloc_context) FAKE(avformat_open_input)
FAKE(avformat_find_stream_info) FAKE(avformat_close_input) FAKE(av_read_frame) FAKE(av_seek_frame)
FAKE(avformat_seek_file) FAKE(avformat_free_context) FAKE(av_dump_format)
#ifndef FAKE_OMIT
FAKE(av_find_best_stream)
#endif
#endif
