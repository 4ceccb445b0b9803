// Test fixtures made in-process: WAV images written byte by byte and
// compressed files encoded through FFmpeg's own encoders. Shared with the
// audio benchmark.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace kest::audio::fixtures {

// Appends the low 16 bits of v low byte first, the little-endian order of RIFF fields; any higher
// bits are dropped.
inline void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Writes the low half and then the high half through put16, so all four bytes come out
// little-endian: 0x00010010 becomes 10 00 01 00.
inline void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
// Copies exactly four characters with no terminator check, so each tag must be a four-character
// chunk id, such as "fmt " with its trailing space.
inline void put_tag(std::vector<std::uint8_t>& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}

// A WAV image: RIFF header, a 16-byte fmt chunk and a data chunk.
inline std::vector<std::uint8_t> wav_image(std::uint16_t tag, std::uint16_t channels,
                                           std::uint32_t rate, std::uint16_t bits,
                                           const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> b;
  // Block align is bytes per frame. Bits are rounded up to whole bytes and multiplied by the
  // channel count, so stereo 16-bit gives 4 and mono 24-bit gives 3.
  const std::uint16_t block = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
  put_tag(b, "RIFF");
  // The RIFF size counts every byte after this field. That is "WAVE" (4), the fmt chunk header and
  // body (8 + 16) and the data chunk header (8), which make 36, plus the data.
  put32(b, static_cast<std::uint32_t>(36 + data.size()));
  put_tag(b, "WAVE");
  put_tag(b, "fmt ");
  put32(b, 16);
  put16(b, tag);
  put16(b, channels);
  put32(b, rate);
  // The byte rate is frames per second times bytes per frame; 8000 Hz mono 16-bit gives 16000.
  put32(b, rate * block);
  put16(b, block);
  put16(b, bits);
  put_tag(b, "data");
  put32(b, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Each sample goes in as its unsigned bit pattern, so negatives keep their two's-complement bytes:
// -8192 becomes 0xE000 and is written as 00 E0.
inline std::vector<std::uint8_t> s16_bytes(const std::vector<std::int16_t>& v) {
  std::vector<std::uint8_t> b;
  for (std::int16_t s : v) put16(b, static_cast<std::uint16_t>(s));
  return b;
}

inline void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Channel c of frame i of the test signal: a sine of freq + 100 c Hz.
inline float test_signal(std::size_t i, int c, int rate, double freq) {
  // An amplitude of 0.5 keeps the integer conversions below well inside their ranges. With the
  // default 440 Hz, channel 1 is 540 Hz, which the decode test checks.
  return static_cast<float>(
      0.5 * std::sin(2 * M_PI * (freq + 100.0 * c) * static_cast<double>(i) / rate));
}

// Encodes `seconds` of the test signal with an FFmpeg encoder into a file of
// the given container. False when this FFmpeg build lacks the encoder.
inline bool encode_test_file(const std::string& path, const char* muxer, const char* encoder,
                             int channels, int rate, double seconds, double freq = 440.0) {
  const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
  if (!codec) return false;
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, muxer, path.c_str()) < 0) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  // The encoder's first listed sample format is taken, or s16 when it lists none. The switch below
  // must handle the chosen format, or the encode returns false.
  ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  ctx->sample_rate = rate;
  av_channel_layout_default(&ctx->ch_layout, channels);
  ctx->bit_rate = 128000;
  ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  // Containers that want global headers, such as the ipod muxer, need this flag before
  // avcodec_open2 so the codec puts its headers in extradata.
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Each later step runs only if every earlier one succeeded. The cleanup at the end still runs
  // after a failure.
  bool ok = avcodec_open2(ctx, codec, nullptr) >= 0;
  AVStream* st = ok ? avformat_new_stream(oc, nullptr) : nullptr;
  ok = ok && st && avcodec_parameters_from_context(st->codecpar, ctx) >= 0;
  // Timestamps are meant to count samples, so the stream gets one tick per sample.
  // avformat_write_header may still change this time base, which is why write_packets rescales.
  if (ok) st->time_base = AVRational{1, rate};
  ok = ok && avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  ok = ok && avformat_write_header(oc, nullptr) >= 0;
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  // Encoders with a fixed frame size must get exactly that many samples per frame, except the
  // last. Encoders that take any size are fed 1024 samples per frame.
  const int frame_size =
      (ctx->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
          ? ctx->frame_size
          : 1024;
  const std::size_t total = static_cast<std::size_t>(seconds * rate);
  // Drains every packet the encoder has ready and moves its timestamps from the codec time base to
  // the stream's.
  auto write_packets = [&] {
    while (avcodec_receive_packet(ctx, pkt) >= 0) {
      av_packet_rescale_ts(pkt, ctx->time_base, st->time_base);
      pkt->stream_index = st->index;
      av_interleaved_write_frame(oc, pkt);
    }
  };
  // The last frame may be short. For 0.5 s at 44100 Hz (22050 samples) and 1152-sample frames,
  // there are 19 full frames and a last frame of 162.
  for (std::size_t pos = 0; ok && pos < total; pos += frame_size) {
    const int n = static_cast<int>(std::min<std::size_t>(frame_size, total - pos));
    // Drops the previous frame's buffer before the format fields are refilled, so
    // av_frame_get_buffer allocates a fresh buffer for this frame.
    av_frame_unref(frame);
    frame->nb_samples = n;
    frame->format = ctx->sample_fmt;
    frame->sample_rate = rate;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    ok = av_frame_get_buffer(frame, 0) >= 0;
    const bool planar = av_sample_fmt_is_planar(ctx->sample_fmt);
    for (int i = 0; ok && i < n; ++i) {
      for (int c = 0; c < channels; ++c) {
        const float v = test_signal(pos + i, c, rate, freq);
        // A planar format has one plane per channel, indexed by frame. An interleaved format has a
        // single plane, indexed by i * channels + c.
        const int idx = planar ? i : i * channels + c;
        std::uint8_t* plane = frame->extended_data[planar ? c : 0];
        switch (ctx->sample_fmt) {
          case AV_SAMPLE_FMT_FLT:
          case AV_SAMPLE_FMT_FLTP:
            reinterpret_cast<float*>(plane)[idx] = v;
            break;
          case AV_SAMPLE_FMT_S16:
          case AV_SAMPLE_FMT_S16P:
            reinterpret_cast<std::int16_t*>(plane)[idx] = static_cast<std::int16_t>(v * 32767);
            break;
          case AV_SAMPLE_FMT_U8:
          case AV_SAMPLE_FMT_U8P:
            // Unsigned 8-bit samples centre on 128. The 0.5 amplitude spans 65 to 191.
            plane[idx] = static_cast<std::uint8_t>(128 + static_cast<int>(v * 127));
            break;
          case AV_SAMPLE_FMT_DBL:
          case AV_SAMPLE_FMT_DBLP:
            reinterpret_cast<double*>(plane)[idx] = v;
            break;
          case AV_SAMPLE_FMT_S32:
          case AV_SAMPLE_FMT_S32P:
            reinterpret_cast<std::int32_t*>(plane)[idx] =
                static_cast<std::int32_t>(v * 2147483647.0);
            break;
          default:
            // Any other sample format ends the encode with false instead of writing samples the
            // code has no layout for.
            ok = false;
        }
      }
    }
    frame->pts = static_cast<std::int64_t>(pos);
    ok = ok && avcodec_send_frame(ctx, frame) >= 0;
    write_packets();
  }
  if (ok) {
    // A null frame puts the encoder into draining mode, so the packets it still holds are written
    // before the trailer.
    avcodec_send_frame(ctx, nullptr);
    write_packets();
    av_write_trailer(oc);
  }
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  // pb is non-null only if avio_open succeeded, so the file is closed only when it was opened.
  if (oc->pb) avio_closep(&oc->pb);
  avformat_free_context(oc);
  return ok;
}

}  // namespace kest::audio::fixtures
