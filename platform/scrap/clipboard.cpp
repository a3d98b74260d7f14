/*
** The clipboard seam and the in-process clipboard (see clipboard.h).
*/
#include "platform/scrap/clipboard.h"

#include <algorithm>

namespace nbclip {
namespace {
std::unique_ptr<Clipboard>& Slot() {
  static std::unique_ptr<Clipboard> clipboard;
  return clipboard;
}
}  // namespace

Clipboard::~Clipboard() = default;

std::vector<UInt32> HeadlessClipboard::Formats() {
  std::vector<UInt32> formats;
  for (const Entry& e : entries_) formats.push_back(e.format);
  return formats;
}

bool HeadlessClipboard::Get(UInt32 format, std::vector<UInt8>* out) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.format == format; });
  if (it == entries_.end()) return false;
  if (out != nullptr) *out = it->data;
  return true;
}

void HeadlessClipboard::Empty() {
  entries_.clear();
  ++changes_;
}

bool HeadlessClipboard::Put(UInt32 format, const std::vector<UInt8>& data) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.format == format; });
  if (it != entries_.end()) it->data = data;
  else entries_.push_back(Entry{format, data});
  ++changes_;
  return true;
}

Clipboard* Current() {
  if (!Slot()) Slot() = std::make_unique<HeadlessClipboard>();
  return Slot().get();
}

Clipboard* Install(std::unique_ptr<Clipboard> clipboard) {
  Slot() = std::move(clipboard);
  return Current();
}

}  // namespace nbclip
