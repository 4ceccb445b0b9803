// QR codes, TOTP key URIs and the geometric hash figures: the torus knot of a
// text and its hologram fragments, as flat lists of numbers to draw.
#include "crypto/figures.hpp"
#include "builtins/crypto/crypto_family.hpp"
#include "crypto/qr.hpp"
#include "crypto/totp.hpp"

namespace kest::builtins {

CallResult qr_svg_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string text = crypto_text_arg(args, 0);
  return Value::str(crypto::qr_svg(crypto::bytes_of(text)));
}

CallResult totp_uri_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string secret = crypto_text_arg(args, 0);
  std::string account = arg_display_or_default(args, 1, "user");
  std::string issuer = arg_display_or_default(args, 2, "tovrin");
  return Value::str(crypto::totp_uri(secret, account, issuer));
}

// The splitter's fragment count follows from the length alone, so no
// fragments are made for it.
CallResult holo_fragment_count_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string text = crypto_text_arg(args, 0);
  return Value::number(static_cast<double>(crypto::holo_fragment_count(text.size())));
}

// x, y, z, w of each fragment's point, fragment by fragment (fresh key each call).
CallResult holo_points_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string text = crypto_text_arg(args, 0);
  ValueList numbers;
  for (const crypto::HoloFragment& fragment :
       crypto::split_holo_fragments(crypto::bytes_of(text))) {
    for (float c : fragment.point) numbers.push_back(Value::number(c));
  }
  return Value::list(std::move(numbers));
}

// x, y, z of the knot's 256 points in order.
CallResult knot_points_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string text = crypto_text_arg(args, 0);
  crypto::KnotShape knot = crypto::derive_knot_from_text(crypto::bytes_of(text));
  ValueList numbers;
  numbers.reserve(knot.points.size() * 3);
  for (const auto& point : knot.points) {
    for (float c : point) numbers.push_back(Value::number(c));
  }
  return Value::list(std::move(numbers));
}

CallResult knot_label_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string text = crypto_text_arg(args, 0);
  return Value::str(crypto::knot_label(crypto::derive_knot_from_text(crypto::bytes_of(text))));
}

}  // namespace kest::builtins
