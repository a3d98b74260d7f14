/*
** Which of a display's result variables an update refills, written as a
** table rather than a switch: each row names the outputs it covers (a
** range of list-1 item types), the update kind it answers and what in the
** update's argument (a record of flag bytes: a names change, a settings
** change record, the result's output flags) makes them refill.
**
** The first row whose kind and outputs match decides; an output no row
** covers is left as it is. A row answers a kind whatever its argument
** says (`Always`), when any of its flag bytes is set and none of its
** `unless` bytes (`OnFlags`), or never once an argument comes (`Never`,
** for outputs a computation refills only when it carries no flags). An
** update without an argument refills a row's outputs only when the row
** says so (`bare`), except that `Always` needs no argument.
*/
#ifndef NB_PLUGINS_COMMON_REFILL_TABLE_H
#define NB_PLUGINS_COMMON_REFILL_TABLE_H

#include <span>

#include "platform/types.h"

namespace nbplugin {

enum class RefillWhen : UInt8 { Always, OnFlags, Never };

/* The bit of flag byte k of an update's argument. */
constexpr UInt32 RefillFlag(int k) { return UInt32(1) << k; }
template <typename... Bytes>
constexpr UInt32 RefillFlags(Bytes... k) {
  return (RefillFlag(int(k)) | ...);
}

/* Every output of a display, for a row that covers them all. */
constexpr SInt16 kRefillFirstOutput = 1;
constexpr SInt16 kRefillLastOutput = 0x7FFF;

struct RefillRow {
  UInt32 kind;         /* the update kind (analysis.h) */
  SInt16 first, last;  /* the list-1 item types covered */
  RefillWhen when;
  UInt32 flags = 0;    /* RefillFlags: any set byte refills (OnFlags) */
  UInt32 unless = 0;   /* RefillFlags: any set byte keeps the outputs */
  bool bare = false;   /* an update without an argument refills them */
};

/* Whether the table refills an output for an update of a kind with an
   argument of flag bytes (nil when the update carries none); the bytes
   read are those the rows name. */
bool TableRefills(std::span<const RefillRow> table, SInt16 output, UInt32 kind, const UInt8* argument);

}  // namespace nbplugin

#endif
