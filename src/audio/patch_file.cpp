/*
 * Parses patch text line by line into a Patch that starts from its defaults. parse_patch_text
 * splits on '\n' and drops a trailing '\r'. apply_line cuts '#' comments, takes a name line whole
 * and closes up blanks around '='. It then applies each white-space-separated key=value token:
 * patch-wide keys are tried first, and the remaining keys beginning with "op" go to the operator
 * handler. Numbers pass through number_or, so an unreadable value becomes that key's default. A
 * patch with no operator lines gets one default operator.
 */
#include "audio/patch_file.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/text_scan.hpp"

namespace kest::audio {
namespace {

// A finite number, else the default: infinities and NaN count as unreadable.
float number_or(std::string_view value, float fallback) {
  const std::optional<float> v = parse_f32_text(value);
  return v && std::isfinite(*v) ? *v : fallback;
}

// Only exactly "0" or "false" turn a flag off; empty or any other text turns it on.
bool flag_value(std::string_view value) { return !(value == "0" || value == "false"); }

// Pieces cut at "=", trimmed, joined again: blanks around "=" disappear.
std::string close_up_assignments(std::string_view line) {
  // Pieces are trimmed but inner blanks stay, so "amp = 0.5  poly= 4" becomes "amp=0.5  poly=4",
  // which then splits into two tokens.
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t eq = line.find('=', start);
    // A count of npos takes the rest of the line.
    out += trim_white_space(line.substr(start, eq == std::string_view::npos ? eq : eq - start));
    if (eq == std::string_view::npos) break;
    out += '=';
    start = eq + 1;
  }
  return out;
}

bool apply_patch_key(Patch& p, std::string_view key, std::string_view value) {
  if (key == "gm") {
    const std::optional<std::uint64_t> v = parse_unsigned_text(value);
    // Unreadable or above 32 bits gives 0.
    p.gm =
        v && *v <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(*v) : 0;
  } else if (key == "amp") {
    p.amp = number_or(value, 0.8f);
  } else if (key == "poly") {
    const std::optional<std::uint64_t> v = parse_unsigned_text(value);
    // Clamped to 1..kMaxPoly; unreadable gives 16.
    p.poly = v ? std::clamp<std::uint64_t>(*v, 1, kMaxPoly) : 16;
  } else if (key == "lfo.rate") {
    p.lfo_rate = number_or(value, 5.0f);
  } else if (key == "lfo.pitch") {
    p.lfo_pitch = number_or(value, 0.0f);
  } else if (key == "lfo.cutoff") {
    p.lfo_cutoff = number_or(value, 0.0f);
  } else if (key == "lfo.amp") {
    p.lfo_amp = number_or(value, 0.0f);
  } else if (key == "filter.on") {
    p.filter_on = flag_value(value);
  } else if (key == "filter.cutoff") {
    p.cutoff = number_or(value, 1.0f);
    // Each filter parameter switches the filter on, so order matters: "filter.on=0
    // filter.cutoff=0.5" leaves it on, while the reverse order turns it off.
    p.filter_on = true;
  } else if (key == "filter.reso") {
    p.reso = number_or(value, 0.2f);
    p.filter_on = true;
  } else if (key == "filter.env") {
    p.env_amount = number_or(value, 0.0f);
    p.filter_on = true;
  } else if (key == "filter.adsr") {
    p.filter_env = parse_adsr(value);
    p.filter_on = true;
  } else {
    return false;
  }
  return true;
}

// "opN.field": extends the operator list to N, then sets the field. An N
// past kMaxOperators makes the assignment unreadable: it is ignored whole.
void apply_operator_key(Patch& p, std::string_view key, std::string_view value) {
  const std::size_t dot = key.find('.');
  // The digits before the first dot name the operator; "op2.ratio" gives 2, and op0 or a name with
  // no digits gives none.
  const std::optional<std::uint64_t> n = digits_index(key.substr(0, dot));
  if (!n || *n > kMaxOperators) return;
  // Growing fills any gap with default operators, so a first "op3.level" creates three operators.
  if (p.operators.size() < *n) p.operators.resize(static_cast<std::size_t>(*n));
  Operator& op = p.operators[static_cast<std::size_t>(*n - 1)];
  std::string_view field;
  if (dot != std::string_view::npos) {
    field = key.substr(dot + 1);
    // Only the text up to a second dot is the field name; unknown fields leave the operator
    // created but unchanged.
    field = field.substr(0, field.find('.'));
  }
  if (field == "ratio") {
    op.ratio = number_or(value, 1.0f);
  } else if (field == "fixed") {
    op.fixed = number_or(value, 0.0f);
  } else if (field == "level") {
    op.level = number_or(value, 1.0f);
  } else if (field == "detune") {
    op.detune = number_or(value, 0.0f);
  } else if (field == "adsr") {
    op.env = parse_adsr(value);
  } else if (field == "wave") {
    op.wave = waveform_from_name(value);
  } else if (field == "fm") {
    const std::optional<std::uint64_t> target = digits_index(value);
    // Kept modulo 2^32 as a signed value; no reference makes a carrier.
    op.fm = target ? static_cast<std::int32_t>(static_cast<std::uint32_t>(*target - 1)) : -1;
  }
}

void apply_line(Patch& p, std::string_view raw) {
  // A '#' anywhere starts a comment, including one inside a value.
  std::string_view line = raw.substr(0, raw.find('#'));
  line = trim_white_space(line);
  if (line.empty()) return;
  // A line beginning with "name" that holds an '=' is a name line: the text after the first '=',
  // with surrounding quotes stripped, is taken as the name, even when it contains blanks.
  if (line.substr(0, 4) == "name" && line.find('=', 4) != std::string_view::npos) {
    std::string_view name = trim_white_space(line.substr(line.find('=') + 1));
    while (!name.empty() && name.front() == '"') name.remove_prefix(1);
    while (!name.empty() && name.back() == '"') name.remove_suffix(1);
    p.name = std::string(name);
    return;
  }
  const std::string joined = close_up_assignments(line);
  for (std::string_view token : split_white_space(joined)) {
    const std::size_t eq = token.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim_white_space(token.substr(0, eq));
    const std::string_view value = trim_white_space(token.substr(eq + 1));
    // Keys that match neither a patch key nor "op" are ignored.
    if (apply_patch_key(p, key, value)) continue;
    if (key.substr(0, 2) == "op") apply_operator_key(p, key, value);
  }
}

}  // namespace

Adsr parse_adsr(std::string_view text) {
  // Pieces are read in order until the commas run out: "0.01,0.2" sets attack and decay, while
  // sustain and release keep 0.8 and 0.3.
  static constexpr float kMissing[4] = {0.005f, 0.1f, 0.8f, 0.3f};
  float v[4] = {kMissing[0], kMissing[1], kMissing[2], kMissing[3]};
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = text.find(',', start);
    v[i] = number_or(trim_white_space(text.substr(
                         start, comma == std::string_view::npos ? comma : comma - start)),
                     0.0f);
    // The last piece has been read.
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return Adsr{v[0], v[1], v[2], v[3]};
}

Waveform waveform_from_name(std::string_view text) {
  // Only ASCII letters are lowered.
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "saw" || lower == "sawtooth") return Waveform::Saw;
  if (lower == "sq" || lower == "square" || lower == "pulse") return Waveform::Square;
  if (lower == "tri" || lower == "triangle") return Waveform::Triangle;
  if (lower == "noise" || lower == "white") return Waveform::Noise;
  return Waveform::Sine;
}

std::optional<std::uint64_t> digits_index(std::string_view text) {
  std::uint64_t n = 0;
  bool any = false;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Checks before multiplying that n * 10 + digit still fits 64 bits.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
    any = true;
  }
  // No digits, or only zeros, give no index, so index N - 1 never underflows.
  if (!any || n == 0) return std::nullopt;
  return n;
}

Patch parse_patch_text(std::string_view text) {
  Patch p;
  std::size_t start = 0;
  // Written as <= so that text with no final newline still has its last line read; text ending in
  // '\n' gives an empty last line, which apply_line skips.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    apply_line(p, line);
    start = end + 1;
  }
  // Ensures every parsed patch has at least one operator.
  if (p.operators.empty()) p.operators.emplace_back();
  return p;
}

Outcome<Patch> parse_patch(const std::string& path) {
  Outcome<std::string> text = read_text_file(path);
  // The file error text is passed through unchanged.
  if (!text) return Outcome<Patch>::fail(std::move(text.error));
  return Outcome<Patch>::ok(parse_patch_text(*text.value));
}

}  // namespace kest::audio
