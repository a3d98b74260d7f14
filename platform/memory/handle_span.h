/*
** A checked span over a handle's block, for loops over its elements: the
** handle is validated once, when the span is made, and each element asked
** for afterwards is checked against the element count seen then, so a loop
** costs no table lookup per element and still never reaches past the block
** or through a stale or foreign handle.
**
** A span is good until its handle is resized, emptied or disposed: make it
** after the last call in the loop's reach that can move or resize the block.
*/
#ifndef NB_PLATFORM_MEMORY_HANDLE_SPAN_H
#define NB_PLATFORM_MEMORY_HANDLE_SPAN_H

#include <cstddef>

#include "platform/memory/memory.h"

class HandleSpan {
 public:
  HandleSpan() = default;
  /* Elements of `width` bytes (0 gives none); a handle the Memory Manager
     refuses gives an invalid span holding none. */
  HandleSpan(Handle h, size_t width) : width_(width) {
    Ptr bytes = nullptr;
    Size size = 0;
    valid_ = PlatformHandleBlock(h, &bytes, &size) != 0;
    bytes_ = reinterpret_cast<UInt8*>(bytes);
    size_ = bytes_ == nullptr || width == 0 ? 0 : size_t(size);
  }

  bool valid() const { return valid_; }
  /* Whole elements the block held when the span was made. */
  size_t count() const { return width_ == 0 ? 0 : size_ / width_; }
  size_t width() const { return width_; }
  /* Element `index` (0-based), nil past the end. Checked by multiplying,
     so that a read costs no division. */
  UInt8* At(size_t index) const { return Run(index, 1); }
  /* Elements first .. first + n - 1, nil unless all of them are held. */
  UInt8* Run(size_t first, size_t n) const {
    size_t end = 0;
    if (first >= size_ || __builtin_add_overflow(first, n, &end) || __builtin_mul_overflow(end, width_, &end) ||
        end > size_)
      return nullptr;
    return bytes_ + first * width_;
  }

 private:
  UInt8* bytes_ = nullptr;
  size_t size_ = 0; /* bytes; 0 when there are no elements */
  size_t width_ = 0;
  bool valid_ = false;
};

#endif
