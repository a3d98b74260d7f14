/*
** The Toolbox globals record: the addresses of the program's QuickDraw
** globals and scrap record go to the layer before any Toolbox call that
** reads them, and only an accepted record lets the resource chain open, so
** a layer that cannot serve the program stops start-up with its reason.
*/
#include "shell/toolbox_globals.h"

#include "platform/scrap/scrap.h"
#include "platform/resources/resource_manager.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/system/globals.h"
#include "platform/win32/framework.h"

namespace {

constexpr win32::UINT kCaptionID = 7200;
constexpr int kCaptionMax = 81;
constexpr int kTextMax = 255;

struct ErrorText {
  SInt16 error;
  UInt16 textID;
};

constexpr ErrorText kErrorTexts[] = {
    {1, 7201}, {2, 7202}, {3, 7203}, {100, 7204}, {101, 7205}, {102, 7206},
};
constexpr UInt16 kOtherErrorText = 7207;

}  // namespace

extern "C" {

UInt16 ToolboxGlobalsErrorTextID(SInt16 error) {
  for (const ErrorText& e : kErrorTexts) {
    if (e.error == error) return e.textID;
  }
  return kOtherErrorText;
}

Boolean InitToolboxGlobals(void) {
  ToolboxGlobalsRecord record = {};
  record.size = kToolboxGlobalsSize;
  record.version = kToolboxGlobalsVersion;
  record.addresses[kToolboxGlobalsQuickDrawSlot] = &qd;
  record.addresses[kToolboxGlobalsScrapSlot] = InfoScrap();
  const SInt16 error = ASI_InitGlobals(&record);
  if (error != kGlobalsAccepted) {
    char caption[kCaptionMax + 1] = {0};
    char text[kTextMax + 1] = {0};
    win32::LoadStringA(win32::AfxGetResourceHandle(), kCaptionID, caption, sizeof caption);
    win32::LoadStringA(win32::AfxGetResourceHandle(), ToolboxGlobalsErrorTextID(error), text, sizeof text);
    win32::MessageBoxA(nullptr, text, caption, win32::MB_OK | win32::MB_ICONSTOP);
    return kFalse;
  }
  return InitResources() != 0 ? kTrue : kFalse;
}
}
