// Time builtins: the clocks, two fixed timer readings and the pause.
#include <cerrno>
#include <ctime>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/text_helpers.hpp"

namespace kest::builtins {
namespace {

// Seconds since this interpreter was made (wall clock, so it can jump).
CallResult time_now(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  return Value::number(unix_time_seconds() - in.start_time);
}

// Seconds since the Unix epoch, with a fraction.
CallResult epoch_now(Interpreter&, std::string_view, ValueList&, std::uint8_t) {
  return Value::number(unix_time_seconds());
}

// Fixed readings: these read no clock.
CallResult timer_now(Interpreter&, std::string_view, ValueList&, std::uint8_t) {
  return Value::number(1000);
}
CallResult timer_hour(Interpreter&, std::string_view, ValueList&, std::uint8_t) {
  return Value::number(14);
}

// Blocks the thread for the whole span, resuming after interruptions.
void sleep_for_ms(std::uint64_t ms) {
  timespec want{};
  want.tv_sec = static_cast<std::time_t>(ms / 1000);
  want.tv_nsec = static_cast<long>(ms % 1000) * 1'000'000L;
  timespec left{};
  while (nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
}

// A non-numeric argument is ignored (no pause, no error), unlike every other
// numeric builtin.
CallResult sleep_ms(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  if (args.empty()) return Value::unit();
  double ms = 0;
  if (to_number(args[0], ms)) return Value::unit();
  sleep_for_ms(to_index(ms));
  return Value::unit();
}

// clang-format off
constexpr BuiltinEntry kTimeBuiltins[] = {
    {BuiltinId::epoch_now, epoch_now},
    {BuiltinId::now_unix, epoch_now},
    {BuiltinId::sleep_ms, sleep_ms},
    {BuiltinId::time_now, time_now},
    {BuiltinId::Timer_hour, timer_hour},
    {BuiltinId::Timer_now, timer_now},
};
// clang-format on

}  // namespace

std::span<const BuiltinEntry> time_builtins() { return kTimeBuiltins; }

}  // namespace kest::builtins
