/*
 * Holds the tables behind key names and typed characters. kNames maps each name to a code, with
 * aliases such as lshift and leftshift sharing one code, and key_from_name scans it linearly.
 * key_to_char computes letters from their code range and looks every other typing key up in
 * kTyped.
 */
#include "window/keys.hpp"

#include <array>

namespace kest::window {
namespace {

// Letters a..z take codes 10..35 in order, which key_to_char's range arithmetic depends on.
constexpr KeyName kNames[] = {
    {"0", 0},          {"1", 1},         {"2", 2},          {"3", 3},          {"4", 4},
    {"5", 5},          {"6", 6},         {"7", 7},          {"8", 8},          {"9", 9},
    {"a", 10},         {"b", 11},        {"c", 12},         {"d", 13},         {"e", 14},
    {"f", 15},         {"g", 16},        {"h", 17},         {"i", 18},         {"j", 19},
    {"k", 20},         {"l", 21},        {"m", 22},         {"n", 23},         {"o", 24},
    {"p", 25},         {"q", 26},        {"r", 27},         {"s", 28},         {"t", 29},
    {"u", 30},         {"v", 31},        {"w", 32},         {"x", 33},         {"y", 34},
    {"z", 35},         {"up", 54},       {"down", 51},      {"left", 52},      {"right", 53},
    {"backspace", 66}, {"delete", 67},   {"end", 68},       {"enter", 69},     {"escape", 70},
    {"home", 71},      {"insert", 72},   {"pagedown", 74},  {"pageup", 75},    {"space", 77},
    {"tab", 78},       {"lshift", 82},   {"leftshift", 82}, {"rshift", 83},    {"rightshift", 83},
    {"lctrl", 84},     {"leftctrl", 84}, {"rctrl", 85},     {"rightctrl", 85}, {"lalt", 102},
    {"leftalt", 102},  {"ralt", 103},    {"rightalt", 103}, {"kp0", 86},       {"kp1", 87},
    {"kp2", 88},       {"kp3", 89},      {"kp4", 90},       {"kp5", 91},       {"kp6", 92},
    {"kp7", 93},       {"kp8", 94},      {"kp9", 95},       {"numpad0", 86},   {"numpad1", 87},
    {"numpad2", 88},   {"numpad3", 89},  {"numpad4", 90},   {"numpad5", 91},   {"numpad6", 92},
    {"numpad7", 93},   {"numpad8", 94},  {"numpad9", 95},   {"kp/", 97},       {"numpad/", 97},
    {"kp*", 98},       {"numpad*", 98},  {"kp-", 99},       {"numpad-", 99},   {"kp+", 100},
    {"numpad+", 100},
};

// Keys that type a character: code, without shift, with shift.
struct Typed {
  KeyCode code;
  char plain;
  char shifted;
};

// Letters are absent because key_to_char computes them, and space types ' ' with or without shift.
constexpr Typed kTyped[] = {
    {0, '0', ')'},   {1, '1', '!'},  {2, '2', '@'},   {3, '3', '#'},  {4, '4', '$'},
    {5, '5', '%'},   {6, '6', '^'},  {7, '7', '&'},   {8, '8', '*'},  {9, '9', '('},
    {55, '\'', '"'}, {56, '`', '~'}, {57, '\\', '|'}, {58, ',', '<'}, {59, '=', '+'},
    {60, '[', '{'},  {61, '-', '_'}, {62, '.', '>'},  {63, ']', '}'}, {64, ';', ':'},
    {65, '/', '?'},  {77, ' ', ' '},
};

}  // namespace

std::span<const KeyName> key_names() { return kNames; }

KeyCode key_from_name(std::string_view name) {
  // No name is longer than 10 bytes (rightshift is exactly 10), so longer text skips the scan.
  if (name.empty() || name.size() > 10) return kNoKey;
  for (const KeyName& row : kNames) {
    if (row.name == name) return row.code;
  }
  return kNoKey;
}

std::optional<char> key_to_char(KeyCode key, bool shift) {
  if (key >= 10 && key <= 35) {
    // For example, code 12 with shift gives 'A' + 2, which is 'C'.
    return static_cast<char>((shift ? 'A' : 'a') + (key - 10));
  }
  for (const Typed& row : kTyped) {
    // Digits are found here rather than by range, because their shifted characters follow no
    // order.
    if (row.code == key) return shift ? row.shifted : row.plain;
  }
  // Modifier, arrow, navigation and keypad codes type nothing.
  return std::nullopt;
}

}  // namespace kest::window
