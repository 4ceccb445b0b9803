// Text-line messaging over TCP between one host and its peers, and UDP
// announcement and discovery on the local network. One function per network
// builtin; none blocks on the network and none reports an error: failures
// show in the status, the events and the reachability report.
//
// The process holds at most one network state (a server or a client). Its
// threads are detached; each acts only on the state that started it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kest::net {

inline constexpr std::uint16_t kDefaultTcpPort = 7777;
inline constexpr std::uint16_t kDefaultUdpPort = 7778;
inline constexpr const char* kDefaultHost = "127.0.0.1";

// Argument conversions: a port is clamped to 0..65535 and truncated (NaN
// gives 0); a connection id is truncated, negative and NaN give 0 (no
// connection) and values at or above 2^64 give 2^64 - 1.
std::uint16_t port_from_number(double number);
std::uint64_t connection_id_from_number(double number);

// Status values of read_net_status.
inline constexpr std::uint8_t kNetStopped = 0;    // stopped, failed or closed
inline constexpr std::uint8_t kNetStarting = 1;   // starting, or listening with no peer
inline constexpr std::uint8_t kNetConnected = 2;  // client connected, or server with peers

// TCP. Starting a server or a client first closes the state in place.
void start_net_server(std::uint16_t port);
void start_net_client(const std::string& host, std::uint16_t port);
// Server: to every connection; client: to the server. Line breaks inside the
// text reach the peer as several lines. A connection whose outgoing queue is
// full is dropped, and so is the one holding the most when the line would
// take all outgoing queues together past their bound.
void send_net_line(std::string_view text);
void send_net_line_to(std::uint64_t id, std::string_view text);
std::string pop_inbox_line();              // oldest line, "" when none
std::string pop_inbox_line_with_sender();  // "{id}|{line}", "" when none
std::string drain_net_events();            // "connect:{id}" / "disconnect:{id}" joined by "\n"
std::string list_net_clients();            // ascending ids joined by ","
std::uint64_t count_net_clients();
std::uint8_t read_net_status();
void close_net_state();

// UDP announcement and discovery, and the reachability report.
void start_net_announce(std::uint16_t port, std::string_view text);
void stop_net_announce();
std::string start_net_discovery(std::uint16_t port);
std::string test_net_reachability(std::uint16_t port);

}  // namespace kest::net
