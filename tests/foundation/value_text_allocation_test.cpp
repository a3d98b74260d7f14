// Formatting and parsing numbers allocate nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "support/us_locale.h"
#include "data_types.h"
#include "support/recorded_alerts.h"
#include "platform/memory/memory.h"
#include "support/qd_ascii.h"
#include "value_text.h"

// Counts the C++ heap allocations made while `gCounting` is set; the
// formatter and the parser run per cell and must make none on their common
// paths (the platform's num2dec, for one, builds its digits on the heap).
namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace

// The replacement pair allocates with malloc and frees with free, which the
// compiler cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  if (gCounting) ++gAllocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

TEST(ValueTextAllocation, FormattingAndParsingNumbersAllocateNothing) {
  nbtest::RecordAlerts(1);
  InitDataTypeTable();
  GrafPtr port = nbtest::NewTestPort();
  ASSERT_NE(port, nullptr);
  Finger f;
  std::memset(&f, 0, sizeof f);
  f.type = kDoubleType;
  Str255 text;
  FormatReal(&f, text, 2, 60, kFalse);  // the port's font is built on first use
  const size_t handlesBefore = PlatformBytesInUse();

  const double values[] = {0.25, -1234.5678, 1e16, 0.001, 123456789.123, 0, 5e-300, 0.123};
  gAllocations = 0;
  gCounting = true;
  for (double x : values) {
    for (SInt16 flavor = 0; flavor <= 5; ++flavor) {
      f.type = kDoubleType;
      f.flavor = flavor;
      std::memcpy(f.value, &x, sizeof x);
      FormatReal(&f, text, 3, 40, kFalse);  // narrow enough to reach the fallback at times
      Finger back;
      std::memset(&back, 0, sizeof back);
      DoStatEdits(text, kDoubleType, 0, &back);
    }
  }
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_EQ(PlatformBytesInUse(), handlesBefore);
  nbtest::DisposeTestPort(port);
  DisposeDataTypeTable();
}

}  // namespace
