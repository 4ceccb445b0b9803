// Network builtins: TCP line messaging between a host and its peers, UDP
// announcement and discovery, and the reachability report. The arms only read
// their arguments and call the network engine, which owns the process-wide
// state and its threads; nothing here blocks on the network or fails towards
// the script except a port or id that is not a number.
#include <optional>
#include <string>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "net/net.hpp"

namespace kest::builtins {
namespace {

// A port argument (clamped to 0..65535, truncated; NaN gives 0).
std::optional<Flow> arg_port(const ValueList& args, std::size_t i, std::uint16_t fallback,
                             std::uint16_t& port) {
  double number = 0;
  // The default port goes in as a number, so a missing argument becomes that port. The conversion
  // then truncates, so 8080.9 gives 8080.
  if (auto failure = arg_number(args, i, fallback, number)) return failure;
  port = net::port_from_number(number);
  return std::nullopt;
}

CallResult net_host(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::uint16_t port = 0;
  // Only a non-number port fails. The arm returns unit whatever the server start does.
  if (auto failure = arg_port(args, 0, net::kDefaultTcpPort, port)) return std::move(*failure);
  net::start_net_server(port);
  return Value::unit();
}

CallResult net_join(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  // The host is read as display text, so a number is turned into its text rather than rejected. A
  // missing argument gives the default host.
  std::string host = arg_display_or_default(args, 0, net::kDefaultHost);
  std::uint16_t port = 0;
  // The port is the second argument, after the host.
  if (auto failure = arg_port(args, 1, net::kDefaultTcpPort, port)) return std::move(*failure);
  net::start_net_client(host, port);
  return Value::unit();
}

CallResult net_send(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  // Any value is sent as its display text, and no argument sends an empty line.
  net::send_net_line(arg_display_or_default(args, 0, ""));
  return Value::unit();
}

CallResult net_send_to(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  double id = 0;
  // The id is read before the text, so a non-number id fails even when the text is fine. The
  // engine then gets the id as its own connection id type.
  if (auto failure = arg_number(args, 0, 0, id)) return std::move(*failure);
  net::send_net_line_to(net::connection_id_from_number(id), arg_display_or_default(args, 1, ""));
  return Value::unit();
}

CallResult net_recv(Interpreter&, std::string_view, ValueList&, std::uint8_t) {
  // The line is taken out of the engine's inbox, so two calls never return the same line.
  return Value::str(net::pop_inbox_line());
}

CallResult net_recv_from(Interpreter&, std::string_view, ValueList&, std::uint8_t) {
  return Value::str(net::pop_inbox_line_with_sender());
}

CallResult net_status(Interpreter&, std::string_view, ValueList&, std::uint8_t) {
  // The engine's status is returned as a number.
  return Value::number(net::read_net_status());
}

CallResult net_close(Interpreter&, std::string_view, ValueList&, std::uint8_t) {
  // The arm returns unit whatever the close does.
  net::close_net_state();
  return Value::unit();
}

CallResult net_clients(Interpreter&, std::string_view, ValueList&, std::uint8_t) {
  return Value::str(net::list_net_clients());
}

CallResult net_client_count(Interpreter&, std::string_view, ValueList&, std::uint8_t) {
  // The engine's client count is returned to the script as a double.
  return Value::number(static_cast<double>(net::count_net_clients()));
}

CallResult net_events(Interpreter&, std::string_view, ValueList&, std::uint8_t) {
  // The pending events are taken out of the engine as one string.
  return Value::str(net::drain_net_events());
}

CallResult net_announce(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::uint16_t port = 0;
  // Announcing defaults to the UDP port, not the TCP one. The second argument is the announcement
  // text, empty when missing.
  if (auto failure = arg_port(args, 0, net::kDefaultUdpPort, port)) return std::move(*failure);
  net::start_net_announce(port, arg_display_or_default(args, 1, ""));
  return Value::unit();
}

CallResult net_announce_stop(Interpreter&, std::string_view, ValueList&, std::uint8_t) {
  net::stop_net_announce();
  return Value::unit();
}

CallResult net_discover(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::uint16_t port = 0;
  if (auto failure = arg_port(args, 0, net::kDefaultUdpPort, port)) return std::move(*failure);
  // Discovery also defaults to the UDP port, and the engine's answer comes back as text.
  return Value::str(net::start_net_discovery(port));
}

CallResult net_test(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::uint16_t port = 0;
  if (auto failure = arg_port(args, 0, net::kDefaultTcpPort, port)) return std::move(*failure);
  // The reachability test defaults to the TCP port used by net_host and net_join.
  return Value::str(net::test_net_reachability(port));
}

// clang-format off
constexpr BuiltinEntry kNetBuiltins[] = {
    {BuiltinId::net_announce, net_announce},
    {BuiltinId::net_announce_stop, net_announce_stop},
    {BuiltinId::net_client_count, net_client_count},
    {BuiltinId::net_clients, net_clients},
    {BuiltinId::net_close, net_close},
    {BuiltinId::net_discover, net_discover},
    {BuiltinId::net_events, net_events},
    {BuiltinId::net_host, net_host},
    {BuiltinId::net_join, net_join},
    {BuiltinId::net_recv, net_recv},
    {BuiltinId::net_recv_from, net_recv_from},
    {BuiltinId::net_send, net_send},
    {BuiltinId::net_send_to, net_send_to},
    {BuiltinId::net_status, net_status},
    {BuiltinId::net_test, net_test},
};
// clang-format on

}  // namespace

// The span views the constant table, which lasts for the whole program, so callers may keep it.
std::span<const BuiltinEntry> net_builtins() { return kNetBuiltins; }

}  // namespace kest::builtins
