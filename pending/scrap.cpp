/*
** Stand-in Scrap Manager: an empty desk scrap that is never loaded.
*/
#include "pending/scrap.h"

namespace {

ScrapStuff gScrap = {0, nullptr, 0, 0, nullptr};

}  // namespace

extern "C" {

ScrapStuff* InfoScrap(void) { return &gScrap; }
OSErr UnloadScrap(void) { return noErr; }
}
