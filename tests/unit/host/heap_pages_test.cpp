// Memory the C heap hands out after the huge-page reservation lies in a
// mapping marked for transparent huge pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/heap_pages.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define KEST_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEST_OWN_ALLOCATOR 1
#endif
#endif

namespace kest::host {
namespace {

bool huge_pages_available() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  return std::getline(in, modes) && modes.find("[never]") == std::string::npos;
}

// The "THPeligible" entry of the mapping that holds `address`, if the system reports it.
std::optional<bool> huge_page_eligible(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t lo = 0, hi = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> lo >> dash >> hi && dash == '-') {
      inside = lo <= at && at < hi;
      continue;
    }
    if (inside && line.rfind("THPeligible:", 0) == 0) return line.find('1') != std::string::npos;
  }
  return std::nullopt;
}

TEST(HeapPages, AllocationsAfterTheReservationAreEligibleForHugePages) {
#ifdef KEST_OWN_ALLOCATOR
  GTEST_SKIP() << "the address sanitizer's allocator is not the C heap";
#endif
  if (!huge_pages_available()) GTEST_SKIP() << "transparent huge pages are off";
  reserve_huge_page_heap(std::size_t{8} << 20);
  // 4 MiB in blocks the heap serves itself: the last lies past the first
  // 2 MiB boundary of the reservation.
  std::vector<void*> blocks;
  for (int i = 0; i < 64; ++i) blocks.push_back(std::malloc(64 << 10));
  const std::optional<bool> eligible = huge_page_eligible(blocks.back());
  for (void* b : blocks) std::free(b);
  if (!eligible) GTEST_SKIP() << "the system does not report huge-page eligibility";
  EXPECT_TRUE(*eligible);
}

}  // namespace
}  // namespace kest::host
