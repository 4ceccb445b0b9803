/*
 * Decodes a whole audio file into float samples through an FFmpeg loaded at run time. The bytes
 * are read into memory and served to FFmpeg through a custom seekable reader. The format is probed
 * from content, the first audio stream is decoded, and each decoded frame is appended interleaved
 * to one buffer. layout_decoded then derives stereo, a mono mix and the duration. unique_ptr
 * deleters, calling through ff(), release the FFmpeg objects when a step fails.
 */
#include "audio/decode_audio.hpp"

extern "C" {}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "audio/audio_device.hpp"
#include "audio/ffmpeg_library.hpp"
#include "host/files.hpp"
#include "host/read_failure.hpp"

namespace kest::audio {
namespace {

// The FFmpeg functions, once decode_audio_file has loaded them.
const FfmpegLibrary& ff() {
  std::string unused;
  // The load result is dereferenced unchecked; ff() is only reached after decode_audio_file's own
  // load has succeeded.
  return *load_ffmpeg(unused);
}

std::string av_error_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  ff().av_strerror(code, buf, sizeof buf);
  return buf;
}

// The file's bytes, read whole, as FFmpeg's seekable byte source.
struct FileSource {
  std::string bytes;
  std::size_t pos = 0;
  // Copies up to `size` bytes from the current position; a negative size reads as 0, and when no
  // bytes are left the result is AVERROR_EOF.
  static int read(void* opaque, std::uint8_t* buf, int size) {
    auto* self = static_cast<FileSource*>(opaque);
    const std::size_t n =
        std::min(self->bytes.size() - self->pos, static_cast<std::size_t>(std::max(size, 0)));
    if (n == 0) return AVERROR_EOF;
    std::memcpy(buf, self->bytes.data() + self->pos, n);
    self->pos += n;
    return static_cast<int>(n);
  }
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<FileSource*>(opaque);
    const auto size = static_cast<std::int64_t>(self->bytes.size());
    std::int64_t base = 0;
    // AVSEEK_FORCE is masked off; AVSEEK_SIZE reports the total size without moving.
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE:
        return size;
      case SEEK_SET:
        break;
      case SEEK_CUR:
        base = static_cast<std::int64_t>(self->pos);
        break;
      case SEEK_END:
        base = size;
        break;
      default:
        return AVERROR(EINVAL);
    }
    // A position outside the bytes is refused.
    if (offset < -base || offset > size - base) return AVERROR(EINVAL);
    // Example: with size 100, position 40 and SEEK_CUR, an offset of -50 is refused and an offset
    // of 60 moves to 100, the end itself.
    self->pos = static_cast<std::size_t>(base + offset);
    return base + offset;
  }
};

struct IoContextFree {
  void operator()(AVIOContext* io) const {
    // The context's current buffer is freed rather than the one first allocated, since FFmpeg may
    // replace it while reading.
    ff().av_freep(&io->buffer);
    ff().avio_context_free(&io);
  }
};
struct FormatFree {
  void operator()(AVFormatContext* f) const { ff().avformat_close_input(&f); }
};
struct CodecFree {
  void operator()(AVCodecContext* c) const { ff().avcodec_free_context(&c); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { ff().av_packet_free(&p); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { ff().av_frame_free(&f); }
};

// One decoded sample as f32, by the stored format.
float sample_at(const std::uint8_t* p, AVSampleFormat fmt) {
  switch (fmt) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_U8P:
      // Unsigned 8-bit is offset by 128: 0 maps to -1, 128 to 0 and 255 to about 0.992.
      return static_cast<float>(*p) / 128.0f - 1.0f;
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
      return static_cast<float>(*reinterpret_cast<const std::int16_t*>(p)) / 32768.0f;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
      // The division runs in double before narrowing to float.
      return static_cast<float>(*reinterpret_cast<const std::int32_t*>(p) / 2147483648.0);
    case AV_SAMPLE_FMT_S64:
    case AV_SAMPLE_FMT_S64P:
      return static_cast<float>(static_cast<double>(*reinterpret_cast<const std::int64_t*>(p)) /
                                9223372036854775808.0);
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
      return *reinterpret_cast<const float*>(p);
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
      return static_cast<float>(*reinterpret_cast<const double*>(p));
    default:
      // Any other format decodes as silence.
      return 0.0f;
  }
}

// Appends the frame's samples interleaved in its channel order.
void append_frame(const AVFrame& frame, int channels, std::vector<float>& scratch,
                  std::vector<float>& all) {
  const auto fmt = static_cast<AVSampleFormat>(frame.format);
  const int size = ff().av_get_bytes_per_sample(fmt);
  if (size <= 0) return;
  const bool planar = ff().av_sample_fmt_is_planar(fmt) != 0;
  const std::size_t frames = static_cast<std::size_t>(std::max(frame.nb_samples, 0));
  // The caller keeps the scratch buffer across frames, so its capacity is reused.
  scratch.resize(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // Planar data keeps one plane per channel, and interleaved data sits in plane 0. For stereo
      // 16-bit interleaved data, sample 3 of channel 1 is at byte (3·2+1)·2 = 14.
      const std::uint8_t* p =
          planar ? frame.extended_data[c] + i * size
                 : frame.extended_data[0] + (i * static_cast<std::size_t>(channels) + c) * size;
      scratch[i * channels + c] = sample_at(p, fmt);
    }
  }
  all.insert(all.end(), scratch.begin(), scratch.end());
}

}  // namespace

DecodedAudio layout_decoded(const std::vector<float>& all, std::uint64_t channels,
                            std::uint32_t sample_rate) {
  DecodedAudio out;
  // Zero channels is read as one, so the frame count never divides by zero.
  out.channels = std::max<std::uint64_t>(channels, 1);
  out.sample_rate = sample_rate;
  const std::uint64_t c = out.channels;
  // Example: 3 channels and 10 values give 3 frames, with the tenth value dropped; each frame
  // yields left, right and the mean of all 3 as mono.
  const std::uint64_t frames = all.size() / c;
  out.stereo.reserve(frames * 2);
  out.mono.reserve(frames);
  for (std::uint64_t i = 0; i < frames; ++i) {
    const float* s = all.data() + i * c;
    out.stereo.push_back(s[0]);
    // A mono source duplicates its only channel into right.
    out.stereo.push_back(c > 1 ? s[1] : s[0]);
    float sum = 0.0f;
    for (std::uint64_t k = 0; k < c; ++k) sum += s[k];
    out.mono.push_back(sum / static_cast<float>(c));
  }
  // A zero rate counts as 1, so 48000 frames at rate 0 report 48000 seconds instead of dividing by
  // zero.
  out.duration =
      static_cast<float>(frames) / static_cast<float>(std::max<std::uint32_t>(sample_rate, 1));
  return out;
}

Outcome<DecodedAudio> decode_audio_file(const std::string& path) {
  using Result = Outcome<DecodedAudio>;
  // Quiets ALSA before FFmpeg is loaded, as the device streams do.
  silence_library_logs();
  std::string why;
  if (load_ffmpeg(why) == nullptr) return Result::fail("audio decoder unavailable: " + why);
  FileSource source;
  // A nonzero return is an operating-system error code, turned into text with the path in front.
  if (int err = read_regular_file(path, source.bytes, kMaxWholeFileBytes)) {
    return Result::fail(path + ": " + read_failure_os_text(err));
  }

  constexpr int kIoBuffer = 64 * 1024;
  auto* buffer = static_cast<unsigned char*>(ff().av_malloc(kIoBuffer));
  if (!buffer) return Result::fail("probe failed: " + av_error_text(AVERROR(ENOMEM)));
  std::unique_ptr<AVIOContext, IoContextFree> io(ff().avio_alloc_context(
      buffer, kIoBuffer, 0, &source, &FileSource::read, nullptr, &FileSource::seek));
  // If the context cannot be made, no deleter owns the buffer, so it is freed here.
  if (!io) {
    ff().av_free(buffer);
    return Result::fail("probe failed: " + av_error_text(AVERROR(ENOMEM)));
  }

  // The content decides the format: the probe sees no file name, so an
  // extension never picks a reader.
  const AVInputFormat* input_format = nullptr;
  int rc = ff().av_probe_input_buffer2(io.get(), &input_format, "", nullptr, 0, 0);
  if (rc < 0) return Result::fail("probe failed: " + av_error_text(rc));
  AVFormatContext* raw_format = ff().avformat_alloc_context();
  if (!raw_format) return Result::fail("probe failed: " + av_error_text(AVERROR(ENOMEM)));
  raw_format->pb = io.get();
  // The custom-I/O flag leaves the byte context to `io`. Locals are destroyed in reverse order, so
  // `io` frees it after `format`, and `source` outlives both.
  raw_format->flags |= AVFMT_FLAG_CUSTOM_IO;
  rc = ff().avformat_open_input(&raw_format, "", input_format, nullptr);  // frees it on failure
  if (rc < 0) return Result::fail("probe failed: " + av_error_text(rc));
  std::unique_ptr<AVFormatContext, FormatFree> format(raw_format);
  rc = ff().avformat_find_stream_info(format.get(), nullptr);
  if (rc < 0) return Result::fail("probe failed: " + av_error_text(rc));

  // The first audio track the reader reports.
  int stream_index = -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      stream_index = static_cast<int>(i);
      break;
    }
  }
  if (stream_index < 0) return Result::fail("no audio track");
  const AVCodec* codec =
      ff().avcodec_find_decoder(format->streams[stream_index]->codecpar->codec_id);
  if (codec == nullptr) return Result::fail("decoder: " + av_error_text(AVERROR_DECODER_NOT_FOUND));
  std::unique_ptr<AVCodecContext, CodecFree> decoder(ff().avcodec_alloc_context3(codec));
  if (!decoder) return Result::fail("decoder: " + av_error_text(AVERROR(ENOMEM)));
  rc = ff().avcodec_parameters_to_context(decoder.get(), format->streams[stream_index]->codecpar);
  if (rc >= 0) rc = ff().avcodec_open2(decoder.get(), codec, nullptr);
  if (rc < 0) return Result::fail("decoder: " + av_error_text(rc));

  std::unique_ptr<AVPacket, PacketFree> packet(ff().av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFree> frame(ff().av_frame_alloc());
  if (!packet || !frame) return Result::fail("decoder: " + av_error_text(AVERROR(ENOMEM)));

  std::vector<float> all;
  std::vector<float> scratch;
  std::uint64_t channels = 1;
  std::uint32_t rate = 0;
  // Takes every frame the decoder has ready; false when decoding must end.
  auto drain = [&]() {
    for (;;) {
      const int r = ff().avcodec_receive_frame(decoder.get(), frame.get());
      if (r == AVERROR(EAGAIN)) return true;
      if (r == AVERROR_INVALIDDATA) return true;  // a corrupt packet: its audio is lost
      if (r < 0) return false;                    // end of stream or a failure: keep what we have
      // Channel count and rate are taken from each frame, so the layout uses the last frame's
      // values.
      const int ch = std::max(frame->ch_layout.nb_channels, 1);
      channels = static_cast<std::uint64_t>(ch);
      rate = static_cast<std::uint32_t>(std::max(frame->sample_rate, 0));
      append_frame(*frame, ch, scratch, all);
      ff().av_frame_unref(frame.get());
    }
  };

  bool decoding = true;
  while (decoding) {
    rc = ff().av_read_frame(format.get(), packet.get());
    // End of input and an I/O error both end reading with what was decoded so far; any other read
    // error fails the whole decode.
    if (rc == AVERROR_EOF || rc == AVERROR(EIO)) break;
    if (rc < 0) return Result::fail("read: " + av_error_text(rc));
    // Packets of other streams are skipped but still released below.
    if (packet->stream_index == stream_index) {
      const int sent = ff().avcodec_send_packet(decoder.get(), packet.get());
      // A rejection for corrupt data or a full decoder is not fatal; any other send error stops
      // decoding.
      if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) decoding = false;
      if (decoding) decoding = drain();
    }
    ff().av_packet_unref(packet.get());
  }
  // A null packet flushes the decoder, and a last drain collects the frames it held back; this is
  // skipped when decoding has already ended.
  if (decoding && ff().avcodec_send_packet(decoder.get(), nullptr) >= 0) drain();

  // Even a stream that opened fine fails here when no frame decoded.
  if (all.empty()) return Result::fail("decoded zero samples");
  return Result::ok(layout_decoded(all, channels, rate));
}

}  // namespace kest::audio
