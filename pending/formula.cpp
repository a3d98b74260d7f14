/*
** Stand-in formula services: the international check asks the resources
** directly. (The tokenizer's cache purge is the real one, in formula/.)
*/
#include "pending/formula.h"

#include "pending/platform_bridge.h"

extern "C" {

Boolean IntlResourcesPresent(void) { return GetIntlResource(0) != nullptr && GetIntlResource(1) != nullptr; }
}
