/*
** The browsers' services to the function sets
** (include/formula/function_browser_services.h). The record is
** constant-initialised, so an installation made while the library's other
** globals are still being built always lands.
*/
#include "function_browser_services.h"

namespace {

constinit FunctionBrowserHooks gFunctionBrowser = {};

}  // namespace

extern "C" {

void InstallFunctionBrowserHooks(const FunctionBrowserHooks* hooks) {
  gFunctionBrowser = hooks == nullptr ? FunctionBrowserHooks{} : *hooks;
}

FunctionBrowserHooks InstalledFunctionBrowserHooks(void) { return gFunctionBrowser; }
}
