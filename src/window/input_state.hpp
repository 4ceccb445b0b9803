// Input-side state of the interpreter: pad polling and the dialog box.
// (Filled in by the window and input work; empty until then.)
#pragma once

namespace kest::window {

// Pad state polled by pad_poll.
struct PadInputState {};

// Pages and typing state of the typewriter dialog box.
struct DialogBox {};

}  // namespace kest::window
