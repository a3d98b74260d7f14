/*
** '$fmt' resource images for tests (see currency_images.h).
*/
#include "support/currency_images.h"

#include <cstring>

namespace nbtest {

namespace {

constexpr size_t kSymbolSize = 3;

}  // namespace

std::vector<unsigned char> CurrencyRecord(char decimal, char thousands, const char* symbol, UInt8 flags,
                                          SInt8 region, const char* name) {
  std::vector<unsigned char> r = {static_cast<unsigned char>(decimal), static_cast<unsigned char>(thousands),
                                  0, 0, 0, flags, static_cast<unsigned char>(region)};
  std::memcpy(r.data() + 2, symbol, strnlen(symbol, kSymbolSize));
  for (const char* c = name; *c != 0; ++c) r.push_back(static_cast<unsigned char>(*c));
  r.push_back(0);
  return r;
}

std::vector<unsigned char> CurrencyImage(std::initializer_list<std::vector<unsigned char>> records) {
  /* The count in the host's order, as the loader reads it from memory. */
  const UInt16 count = UInt16(records.size());
  std::vector<unsigned char> image(sizeof count);
  std::memcpy(image.data(), &count, sizeof count);
  for (const auto& r : records) {
    image.insert(image.end(), r.begin(), r.end());
    if ((image.size() - 2) % 2 != 0) image.push_back(0);
  }
  return image;
}

std::vector<unsigned char> DollarFormats(UInt8 flags) {
  return CurrencyImage({CurrencyRecord('.', ',', "$", flags, 0, "Dollar")});
}

}  // namespace nbtest
