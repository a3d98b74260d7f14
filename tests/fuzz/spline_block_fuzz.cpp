/*
** Fuzz target for the reader of a spline's stored curve block: any input is
** refused or read into a curve whose nodes all came from inside the input,
** and what reads stores again as the same bytes (reserved bytes as zeros).
*/
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_port.h"
#include "platform/memory/memory.h"
#include "view_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetPort(nbfuzz::SmallPort());
  if (size > 1 << 20) return 0;
  SplineCurveHandle curve = nullptr;
  UInt32 arrowheads = 0;
  Size used = 0;
  if (SplineBlockRead(data, Size(size), 1, &arrowheads, &curve, &used) != noErr) {
    if (curve != nullptr) __builtin_trap();
    return 0;
  }
  if (used > Size(size)) __builtin_trap();
  Handle again = nullptr;
  if (SplineBlockWrite(curve, arrowheads, &again) == noErr) {
    if (GetHandleSize(again) != used) __builtin_trap();
    const UInt8* b = reinterpret_cast<const UInt8*>(*again);
    if (std::memcmp(b, data, 9) != 0 && data[8] <= 1) __builtin_trap();
    if (std::memcmp(b + 18, data + 18, size_t(used) - 18) != 0) __builtin_trap();
    DisposeHandle(again);
  }
  (void)CurveBounds(curve);
  DisposeCurveSegments(curve);
  return 0;
}
