// Counting of heap allocations in this test program (the replacement
// operator new lives in audio_output_test.cpp).
#pragma once

namespace kest::audio::testing {

void start_counting_allocations();
// Stops counting and returns how many allocations were made meanwhile.
long stop_counting_allocations();

}  // namespace kest::audio::testing
