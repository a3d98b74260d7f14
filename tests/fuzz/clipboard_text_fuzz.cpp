/*
** Fuzz target for text crossing the clipboard: the input is the text. It
** goes through every step text takes between the desktop and the data:
** the display's conversion of the desktop's UTF-8 into the program's
** clipboard text and back, the clipboard callback's import (Windows text
** to Mac text) and export (Mac text to Windows text), and the paste that
** reads the application clipboard's text into columns.
**
** What must hold: the program's clipboard text has one zero, at its end,
** and every LF after a CR; text with a Windows-1252 form and no CR comes
** back from the desktop unchanged; an import keeps no LF and grows
** nothing; an export gives every CR its LF and ends with a zero; a paste
** gives columns that fill their rows, or none.
*/
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app_shell.h"
#include "data_column.h"
#include "fuzz_objects.h"
#include "platform/display/desktop_text.h"
#include "platform/display/headless.h"
#include "platform/memory/memory.h"
#include "platform/scrap/clipboard.h"
#include "platform/scrap/scrap.h"
#include "platform/text/cp1252.h"
#include "platform/windows/windows.h"
#include "shell/shell_internal.h"
#include "text_transfer.h"
#include "variables.h"

namespace {

using nbfuzz::Check;

constexpr ResType kTextType = 'TEXT';
constexpr UInt8 kCR = '\r';
constexpr UInt8 kLF = '\n';
/* Pastes are slow per byte; the conversions get the whole input. */
constexpr size_t kMaxPaste = 4096;

void CheckProgramText(const std::vector<UInt8>& text) {
  Check(!text.empty() && text.back() == 0);
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    Check(text[i] != 0);
    if (text[i] == kLF) Check(i > 0 && text[i - 1] == kCR);
  }
}

void DesktopRoundTrip(const std::string& input) {
  const std::string utf8 = input.substr(0, std::strlen(input.c_str()));
  const std::vector<UInt8> program = nbdisplay::ProgramText(utf8);
  CheckProgramText(program);
  std::string cp1252;
  if (utf8.find('\r') == std::string::npos && nbtext::Utf8ToCp1252(utf8, &cp1252))
    Check(nbdisplay::DesktopText(program) == utf8);
}

void Import(const std::string& windows) {
  Check(win32::OpenClipboard(nullptr) != 0);
  win32::EmptyClipboard();
  nbclip::Current()->Put(win32::CF_TEXT, std::vector<UInt8>(windows.begin(), windows.end()));
  Handle dest = NewHandle(0);
  SInt32 length = 0;
  if (dest != nullptr &&
      nbshell::ClipboardConvert(kScrapImport, win32::CF_TEXT, nullptr, dest, kTextType, nullptr, &length) == 1) {
    Check(length >= 0 && size_t(length) <= windows.size() && GetHandleSize(dest) == length);
    Check(std::memchr(*dest, kLF, size_t(length)) == nullptr);
  }
  if (dest != nullptr) DisposeHandle(dest);
  win32::CloseClipboard();
}

void Export(const std::string& mac) {
  Check(win32::OpenClipboard(nullptr) != 0);
  win32::EmptyClipboard();
  SInt32 length = SInt32(mac.size());
  if (nbshell::ClipboardConvert(kScrapExport, 0, nullptr, nullptr, kTextType, mac.data(), &length) == 1) {
    std::vector<UInt8> out;
    Check(nbclip::Current()->Get(win32::CF_TEXT, &out));
    Check(!out.empty() && out.back() == 0 && out.size() >= mac.size() + 1);
    for (size_t i = 0; i + 1 < out.size(); ++i)
      if (out[i] == kCR) Check(out[i + 1] == kLF);
  }
  win32::CloseClipboard();
}

void Paste(const std::string& text) {
  static bool ready = [] {
    static nbfuzz::ObjectWorld world;
    (void)world;
    nbdisplay::UseHeadless(400, 300);
    InitWindows();
    return CreateAppClipboard() == noErr;
  }();
  if (!ready) return;
  Handle h = NewHandle(Size(text.size()));
  if (h == nullptr) return;
  if (!text.empty()) std::memcpy(*h, text.data(), text.size());
  /* The clipboard keeps the text it takes. */
  if (PutAppClipboardText(SInt32(text.size()), h, nullptr) != noErr) {
    DisposeHandle(h);
    return;
  }
  SInt32 count = 0;
  Handle ids = nullptr;
  if (ParseClipboardTextIntoVariables(AppClipboardObject(), &count, &ids) != noErr) {
    Check(count == 0 && ids == nullptr);
    return;
  }
  for (SInt32 i = 0; ids != nullptr && i < count; ++i) {
    ObjectID v = reinterpret_cast<ObjectID*>(*ids)[i];
    const SInt32 rows = GetVariableRowCount(v);
    Handle bytes = ReturnVariablesDataHandle(v);
    if (bytes != nullptr) Check(GetHandleSize(bytes) == Size(rows) * VariableElementWidth(GetVariableDataType(v)));
    ObjectID category = GetVariableCategory(v);
    OMDisposeObject(&v);
    if (category != 0 && OMObjectIsReallyHere(category)) OMDisposeObject(&category);
  }
  if (ids != nullptr) DisposeHandle(ids);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  DesktopRoundTrip(input);
  Import(input);
  Export(input);
  if (size <= kMaxPaste) Paste(input);
  return 0;
}
