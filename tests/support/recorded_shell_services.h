/*
** Tests of the file classes answer the shell's services themselves: while
** an instance lives, alert hints, informational hints and Open dialogs are
** recorded, the dialog
** answers a file the test chose (or cancel), and the previous services
** come back at its end.
*/
#ifndef NB_TESTS_SUPPORT_RECORDED_SHELL_SERVICES_H
#define NB_TESTS_SUPPORT_RECORDED_SHELL_SERVICES_H

#include <cstring>
#include <optional>
#include <string>

#include "shell_service_hooks.h"

namespace nbtest {

class RecordedShellServices {
 public:
  RecordedShellServices() {
    Current() = this;
    ShellServiceHooks hooks{AlertHint, ChooseFile, nullptr, nullptr, nullptr, nullptr, nullptr, InformationalHint, nullptr, nullptr};
    InstallShellServiceHooks(&hooks, &previous_);
    /* Relative paths are no service a test answers. */
    hooks.relativePath = previous_.relativePath;
    InstallShellServiceHooks(&hooks, nullptr);
  }
  ~RecordedShellServices() {
    InstallShellServiceHooks(&previous_, nullptr);
    Current() = nullptr;
  }
  RecordedShellServices(const RecordedShellServices&) = delete;
  RecordedShellServices& operator=(const RecordedShellServices&) = delete;

  int alertHints = 0;
  std::string lastAlertHint;
  int informationalHints = 0;
  std::string lastInformationalHint;
  int openDialogs = 0;
  std::string lastPrompt;
  /* The next Open dialogs choose this file (none: cancelled). */
  std::optional<FSSpec> chosen;

 private:
  static RecordedShellServices*& Current() {
    static RecordedShellServices* current = nullptr;
    return current;
  }
  static void AlertHint(SInt32 length, const unsigned char* text) {
    RecordedShellServices* r = Current();
    ++r->alertHints;
    r->lastAlertHint.assign(reinterpret_cast<const char*>(text), length > 0 ? size_t(length) : 0);
  }
  static void InformationalHint(SInt32 length, const unsigned char* text) {
    RecordedShellServices* r = Current();
    ++r->informationalHints;
    r->lastInformationalHint.assign(reinterpret_cast<const char*>(text), length > 0 ? size_t(length) : 0);
  }
  static void ChooseFile(UInt32, ConstStr255Param prompt, StandardFileReply* reply) {
    RecordedShellServices* r = Current();
    ++r->openDialogs;
    r->lastPrompt = prompt != nullptr ? std::string(reinterpret_cast<const char*>(prompt + 1), prompt[0]) : "";
    std::memset(reply, 0, sizeof *reply);
    if (!r->chosen) return;
    reply->sfGood = 1;
    reply->sfFile = *r->chosen;
  }
  ShellServiceHooks previous_{};
};

}  // namespace nbtest

#endif
