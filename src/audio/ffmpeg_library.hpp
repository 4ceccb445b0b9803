// FFmpeg's decoding functions, loaded on the first decode rather than at
// start-up: its libraries pull in a hundred more, whose loading cost every
// run of the program tens of milliseconds.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace kest::audio {

#define KEST_FFMPEG_FUNCTIONS(X)   \
  X(av_strerror)                   \
  X(av_log_set_level)              \
  X(av_malloc)                     \
  X(av_free)                       \
  X(av_freep)                      \
  X(av_get_bytes_per_sample)       \
  X(av_sample_fmt_is_planar)       \
  X(av_frame_alloc)                \
  X(av_frame_free)                 \
  X(av_frame_unref)                \
  X(av_packet_alloc)               \
  X(av_packet_free)                \
  X(av_packet_unref)               \
  X(avcodec_find_decoder)          \
  X(avcodec_alloc_context3)        \
  X(avcodec_free_context)          \
  X(avcodec_parameters_to_context) \
  X(avcodec_open2)                 \
  X(avcodec_send_packet)           \
  X(avcodec_receive_frame)         \
  X(avio_alloc_context)            \
  X(avio_context_free)             \
  X(av_probe_input_buffer2)        \
  X(avformat_alloc_context)        \
  X(avformat_open_input)           \
  X(avformat_find_stream_info)     \
  X(avformat_close_input)          \
  X(av_read_frame)

struct FfmpegLibrary {
#define KEST_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
  KEST_FFMPEG_FUNCTIONS(KEST_FFMPEG_POINTER)
#undef KEST_FFMPEG_POINTER
};

// The functions, loaded once for the life of the process with the library's
// own log silenced; null when a library or a function is missing, with the
// loader's reason in `error`.
const FfmpegLibrary* load_ffmpeg(std::string& error);

}  // namespace kest::audio
