/*
** Stand-in formula services: the tokenizer does not exist yet, so it holds
** no cache, and the international check asks the resources directly.
*/
#include "pending/formula.h"

#include "pending/platform_bridge.h"

extern "C" {

Boolean IntlResourcesPresent(void) { return GetIntlResource(0) != nullptr && GetIntlResource(1) != nullptr; }

UInt32 PurgeTokenizerCache(void) { return 0; }
}
