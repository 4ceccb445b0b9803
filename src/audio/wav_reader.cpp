/*
 * Parses a RIFF/WAVE image held in memory. Cursor reads little-endian fields and will not run past
 * the end of the bytes, and read_fmt checks the fmt chunk and fills an FmtInfo. parse_wav walks
 * the chunks, skipping unknown ones, until it reaches the first data chunk, then decodes each
 * sample to a float with read_sample. A fmt chunk must come before the data chunk; a later fmt
 * chunk replaces an earlier one.
 */
#include "audio/wav_reader.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "host/files.hpp"
#include "host/read_failure.hpp"

namespace kest::audio {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT: the format tag, then a fixed GUID tail.
constexpr std::uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

const char* const kShortRead = "Failed to read enough bytes.";
const char* const kUnsupported = "The wave format of the file is not supported.";

std::string ill_formed(const char* what) { return std::string("Ill-formed WAVE file: ") + what; }

// A cursor over the file image; every read fails once the bytes run out.
class Cursor {
 public:
  explicit Cursor(const std::vector<std::uint8_t>& b) : bytes_(b) {}
  // The bound is written as size - pos < n so a huge n cannot overflow. A failed read moves the
  // cursor to the end, so every later read fails too.
  bool read(void* dst, std::size_t n) {
    if (bytes_.size() - pos_ < n) {
      pos_ = bytes_.size();
      return false;
    }
    std::memcpy(dst, bytes_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  bool u16(std::uint16_t& v) {
    std::uint8_t b[2];
    if (!read(b, 2)) return false;
    v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return true;
  }
  bool u32(std::uint32_t& v) {
    std::uint8_t b[4];
    if (!read(b, 4)) return false;
    v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
        (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
  }
  bool skip(std::uint64_t n) {
    if (bytes_.size() - pos_ < n) {
      pos_ = bytes_.size();
      return false;
    }
    pos_ += n;
    return true;
  }
  std::size_t pos() const { return pos_; }
  std::size_t left() const { return bytes_.size() - pos_; }
  const std::uint8_t* here() const { return bytes_.data() + pos_; }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t pos_ = 0;
};

// bytes_per_sample is the container width, block_align / channels; in extensible headers it can be
// wider than bits / 8.
struct FmtInfo {
  WavSampleFormat format = WavSampleFormat::Int;
  std::uint16_t channels = 0, bits = 0, bytes_per_sample = 0;
  std::uint32_t rate = 0;
};

// The fmt chunk, whose 16 common bytes come first; returns an error text or "".
std::string read_fmt(Cursor& in, std::uint32_t len, FmtInfo& fmt) {
  if (len < 16) return ill_formed("invalid fmt chunk size");
  std::uint16_t tag, channels, block_align, bits;
  std::uint32_t rate, byte_rate;
  if (!in.u16(tag) || !in.u16(channels) || !in.u32(rate) || !in.u32(byte_rate) ||
      !in.u16(block_align) || !in.u16(bits)) {
    return kShortRead;
  }
  if (channels == 0) return ill_formed("file contains zero channels");
  // Integer division: block_align 7 with 2 channels gives 3, and the packed check then rejects the
  // plain tags.
  const std::uint16_t bytes_per_sample = block_align / channels;
  if (bits > bytes_per_sample * 8u) return ill_formed("sample bits exceeds size of sample");
  // Compared in 64 bits because block_align x rate can exceed 32 bits.
  if (static_cast<std::uint64_t>(byte_rate) != static_cast<std::uint64_t>(block_align) * rate) {
    return ill_formed("inconsistent fmt chunk");
  }
  if (bits % 8 != 0) return ill_formed("bits per sample is not a multiple of 8");
  if (bits == 0) return ill_formed("bits per sample is 0");
  fmt.channels = channels;
  fmt.rate = rate;
  fmt.bits = bits;
  fmt.bytes_per_sample = bytes_per_sample;
  // The plain headers pack their samples: a frame is one sample per channel.
  const bool packed = static_cast<std::uint32_t>(block_align) == channels * (bits / 8u);
  // Counts the fmt bytes read so far, so the final skip lands exactly at the end of the chunk.
  std::uint64_t consumed = 16;
  if (tag == kFormatPcm) {
    if (len != 16 && len != 18 && len != 40) return ill_formed("unexpected fmt chunk size");
    if (len != 16) {
      std::uint16_t cb_size;
      if (!in.u16(cb_size)) return kShortRead;
      consumed += 2;
      if (bits != 8 && bits != 16 && bits != 24)
        return ill_formed("bits per sample is not 8 or 16");
    }
    if (!packed) return ill_formed("inconsistent fmt chunk");
    fmt.format = WavSampleFormat::Int;
  } else if (tag == kFormatFloat) {
    if (len != 16 && len != 18) return ill_formed("unexpected fmt chunk size");
    if (len == 18) {
      std::uint16_t cb_size;
      if (!in.u16(cb_size)) return kShortRead;
      consumed += 2;
      if (cb_size != 0) return ill_formed("unexpected WAVEFORMATEX size");
    }
    if (bits != 32) return ill_formed("bits per sample is not 32");
    if (!packed) return ill_formed("inconsistent fmt chunk");
    fmt.format = WavSampleFormat::Float;
  } else if (tag == kFormatExtensible) {
    // The extensible tag has no packed check, since its container may be wider than the valid
    // bits.
    if (len < 40) return ill_formed("unexpected fmt chunk size");
    std::uint16_t cb_size, valid_bits;
    std::uint32_t channel_mask;
    std::uint8_t guid[16];
    if (!in.u16(cb_size)) return kShortRead;
    if (cb_size != 22) return ill_formed("unexpected WAVEFORMATEXTENSIBLE size");
    if (!in.u16(valid_bits) || !in.u32(channel_mask) || !in.read(guid, 16)) return kShortRead;
    consumed += 24;
    // guid[0] selects the format; guid[1] must be 0 and the next 14 bytes must equal kGuidTail.
    if (std::memcmp(guid + 2, kGuidTail, sizeof kGuidTail) != 0 || guid[1] != 0)
      return kUnsupported;
    if (guid[0] == kFormatPcm) {
      fmt.format = WavSampleFormat::Int;
    } else if (guid[0] == kFormatFloat) {
      fmt.format = WavSampleFormat::Float;
    } else {
      return kUnsupported;
    }
    // A valid_bits of 0 keeps the bits from the common fields; any other value replaces them.
    if (valid_bits > 0) fmt.bits = valid_bits;
  } else {
    return kUnsupported;
  }
  // Cannot wrap around: each branch has already checked len against what it read.
  if (!in.skip(len - consumed)) return kShortRead;
  return "";
}

// One sample at p, or false when this container and bit depth cannot be read.
bool read_sample(const std::uint8_t* p, const FmtInfo& fmt, float& out) {
  if (fmt.format == WavSampleFormat::Float) {
    // The bytes are assembled little-endian and copied bit for bit, so NaN and infinity pass
    // through unchanged.
    if (fmt.bytes_per_sample != 4 || fmt.bits != 32) return false;
    std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                      (static_cast<std::uint32_t>(p[2]) << 16) |
                      (static_cast<std::uint32_t>(p[3]) << 24);
    std::memcpy(&out, &u, 4);
    return true;
  }
  std::int64_t v;
  const unsigned n = fmt.bytes_per_sample;
  // 8-bit data is unsigned, centred on 128: 0 becomes -128, and 255 becomes 127.
  if (n == 1 && fmt.bits == 8) {
    v = static_cast<std::int64_t>(p[0]) - 128;
  } else if ((n == 2 && fmt.bits == 16) || (n == 3 && fmt.bits == 24) ||
             (n == 4 && (fmt.bits == 24 || fmt.bits == 32))) {
    std::uint32_t u = 0;
    for (unsigned i = 0; i < n; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    // For n = 3, the 24 bits move into the top of a 32-bit word, and the arithmetic shift back
    // copies bit 23 down, so 0xFFFFFF becomes -1.
    const unsigned shift = 32 - 8 * n;  // sign-extend from the container width
    v = static_cast<std::int32_t>(u << shift) >> shift;
  } else {
    return false;
  }
  // For 16 bits, 16384 gives 0.5 and -32768 gives exactly -1.
  out = static_cast<float>(static_cast<double>(v) / static_cast<double>(1ll << (fmt.bits - 1)));
  return true;
}

}  // namespace

Outcome<WavFile> parse_wav(const std::vector<std::uint8_t>& bytes) {
  Cursor in(bytes);
  char tag[4];
  std::uint32_t riff_len;
  if (!in.read(tag, 4)) return Outcome<WavFile>::fail(kShortRead);
  if (std::memcmp(tag, "RIFF", 4) != 0)
    return Outcome<WavFile>::fail(ill_formed("no RIFF tag found"));
  if (!in.u32(riff_len) || !in.read(tag, 4)) return Outcome<WavFile>::fail(kShortRead);
  if (std::memcmp(tag, "WAVE", 4) != 0)
    return Outcome<WavFile>::fail(ill_formed("no WAVE tag found"));

  std::optional<FmtInfo> fmt;
  std::uint32_t data_len = 0;
  // Running out of bytes before a data chunk fails with kShortRead.
  for (;;) {
    std::uint32_t len;
    if (!in.read(tag, 4) || !in.u32(len)) return Outcome<WavFile>::fail(kShortRead);
    if (std::memcmp(tag, "fmt ", 4) == 0) {
      FmtInfo info;
      std::string error = read_fmt(in, len, info);
      if (!error.empty()) return Outcome<WavFile>::fail(error);
      fmt = info;
    } else if (std::memcmp(tag, "data", 4) == 0) {
      if (!fmt) return Outcome<WavFile>::fail(ill_formed("missing fmt chunk"));
      data_len = len;
      break;
    } else if (!in.skip(len)) {
      return Outcome<WavFile>::fail(kShortRead);
    }
  }
  const std::uint32_t bps = fmt->bytes_per_sample;
  // With 16-bit stereo (bps 2) and data_len 10, count is 5, which passes this check but fails the
  // channel check below.
  if (bps == 0 || data_len % bps != 0) {
    return Outcome<WavFile>::fail(ill_formed("data chunk length is not a multiple of sample size"));
  }
  const std::uint64_t count = data_len / bps;
  if (count % fmt->channels != 0)
    return Outcome<WavFile>::fail(ill_formed("invalid data chunk length"));

  WavFile wav;
  wav.format = fmt->format;
  wav.bits_per_sample = fmt->bits;
  wav.channels = fmt->channels;
  wav.sample_rate = fmt->rate;
  // A file cut short inside the data gives the samples that are there.
  const std::uint64_t present = std::min<std::uint64_t>(count, in.left() / bps);
  wav.samples.reserve(present);
  // present is bounded by left(), so p + i x bps stays inside the bytes.
  const std::uint8_t* p = in.here();
  for (std::uint64_t i = 0; i < present; ++i) {
    float v;
    if (read_sample(p + i * bps, *fmt, v)) wav.samples.push_back(v);  // unreadable: skipped
  }
  return Outcome<WavFile>::ok(std::move(wav));
}

Outcome<WavFile> read_wav_file(const std::string& path) {
  std::string file;
  if (int err = read_regular_file(path, file, kMaxWholeFileBytes)) {
    return Outcome<WavFile>::fail(read_failure_os_text(err));
  }
  return parse_wav(std::vector<std::uint8_t>(file.begin(), file.end()));
}

}  // namespace kest::audio
