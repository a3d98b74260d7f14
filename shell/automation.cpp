/*
** The automation object's methods and the update sweep they rely on.
**
** Every method that opens or closes documents asks the busy test first, so
** a call that arrives during a computation, a modal dialog, an immediate
** repaint or another automation call changes nothing and answers -2; the
** caller may try again. Out-of-order calls (-3, -4) change nothing either.
**
** Paths are Windows-1252 and at most 255 characters: the file layer's
** file records (FSSpec) hold no more, and a path cut short could name another
** file, so a longer one is refused with bdNamErr.
*/
#include "shell/automation.h"

#include <cstring>
#include <string>
#include <vector>

#include "app_shell.h"
#include "busy_signals.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_streams.h"
#include "platform/files/paths.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/text/charsets.h"
#include "platform/win32/framework.h"
#include "platform/win32/windowing.h"
#include "shell/periphery.h"
#include "shell/shell_app.h"
#include "shell/shell_internal.h"
#include "window_class.h"
#include "window_layer.h"

namespace nbshell {

namespace {

constexpr SInt16 kAutomationTexts = 1119;
constexpr SInt16 kTalkCaptionItem = 1;
constexpr SInt16 kUnderDispatchItem = 2;
constexpr char kPathEnd = '\r';

void ShowStatusText(SInt16 item) {
  Str255 text;
  GetIndString(text, kAutomationTexts, item);
  const std::string macText(reinterpret_cast<const char*>(text + 1), text[0]);
  SetStatusText(macText.c_str());
}

/* Opens one path; the opened document, when there is one, in *document. */
OSErr OpenPath(const std::string& path, ObjectID* document) {
  *document = 0;
  if (path.size() > kAutomationMaxPath) return bdNamErr;
  const OSErr exists = FileExists(path.c_str(), kPathMustBeFile);
  if (exists != noErr) return exists;
  return OpenDocumentByPath(path.c_str(), document);
}

/* The document's only data set, 0 when it holds none or several. */
ObjectID SoleDataSet(ObjectID document) {
  ObjectID dataSet = 0;
  if (document != 0) FindSoleObjectOfClass(document, kTDataSetClass, &dataSet);
  return dataSet;
}

/* Raises the call depth for one method's run. */
class CallScope {
 public:
  explicit CallScope(SInt32& depth) : depth_(depth) { ++depth_; }
  ~CallScope() { --depth_; }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  SInt32& depth_;
};

}  // namespace

bool ProgramIsBusy() {
  return SignalNestingLevel() >= 1 || FrontWindowIsModal() || ImmediateUpdatesNested();
}

bool CNKSSDDispatch::AutomationIsBusy() {
  if (callDepth_ > 0) return true;
  if (callDepth_ < 0) callDepth_ = 0;
  return ProgramIsBusy();
}

void CNKSSDDispatch::Talk(const char* text) {
  const std::string caption = WindowsListItem(kAutomationTexts, kTalkCaptionItem);
  win32::MessageBoxA(nullptr, text != nullptr ? text : "", caption.c_str(), win32::MB_OK);
}

SInt32 CNKSSDDispatch::Launch(SInt32 count, const char* paths) {
  if (AutomationIsBusy()) return kAutomationBusy;
  CShellApp* app = ShellApp();
  if (app == nullptr) return kAutomationWrongState;
  CallScope scope(callDepth_);
  const int wasBusy = app->SetLaunchBusyFlag(1);
  ShowStatusText(kUnderDispatchItem);
  const std::string text = paths != nullptr ? paths : "";
  SInt32 status = noErr;
  size_t at = 0;
  bool ended = false;
  for (SInt32 taken = 0; !ended && (count < 0 || taken < count); ++taken) {
    const size_t cr = text.find(kPathEnd, at);
    std::string piece;
    if (cr == std::string::npos) {
      piece = text.substr(at);
      ended = true;
      /* Every path of the string: a string's end right behind a CR holds
         no further path. */
      if (count < 0 && piece.empty()) break;
    } else {
      piece = text.substr(at, cr - at);
      at = cr + 1;
    }
    ObjectID document = 0;
    status = OpenPath(piece, &document);
    if (taken == 0) {
      const ObjectID dataSet = status == noErr ? SoleDataSet(document) : 0;
      app->SetLaunchedDataSet(dataSet);
      app->SetLaunchPath(dataSet != 0 ? piece.c_str() : "");
    }
  }
  app->SetLaunchBusyFlag(wasBusy);
  SetStatusText(nullptr);
  return status;
}

SInt32 CNKSSDDispatch::UpdateStart(const char* path) {
  if (AutomationIsBusy()) return kAutomationBusy;
  CShellApp* app = ShellApp();
  if (app == nullptr || app->LaunchedDataSet() == 0) return kAutomationNothingLaunched;
  if (path == nullptr || !SameWindowsTextIgnoringCase(path, std::string(app->LaunchPath()))) return kAutomationWrongState;
  CallScope scope(callDepth_);
  return CloseViewsForUpdate(app->LaunchedDataSet());
}

SInt32 CNKSSDDispatch::UpdateEnd() {
  if (AutomationIsBusy()) return kAutomationBusy;
  CShellApp* app = ShellApp();
  if (app == nullptr) return kAutomationNothingLaunched;
  if (app->LaunchedDataSet() != 0) return kAutomationWrongState;
  CallScope scope(callDepth_);
  ObjectID document = 0;
  const OSErr status = OpenPath(std::string(app->LaunchPath()), &document);
  if (status == noErr) app->SetLaunchedDataSet(SoleDataSet(document));
  const win32::CStringList& reopen = app->ReopenList();
  /* Opening may run a nested loop; the list is copied so that nothing the
     loop does can pull it from under the walk. */
  std::vector<std::string> paths;
  for (win32::POSITION pos = reopen.GetHeadPosition(); pos != nullptr;)
    paths.emplace_back(static_cast<const char*>(reopen.GetNext(pos)));
  app->ClearReopenList();
  for (const std::string& p : paths) {
    ObjectID opened = 0;
    OpenPath(p, &opened);
  }
  return status;
}

SInt32 CNKSSDDispatch::Quit() {
  win32::PostMessageA(Globals().frame, win32::WM_CLOSE, 0, 0);
  return kAutomationDone;
}

SInt16 FindSoleObjectOfClass(ObjectID document, ClassID classID, ObjectID* found) {
  UInt32 count = 0;
  Handle objects = nullptr;
  OMGetObjectsInDocument(document, &count, &objects);
  ObjectID sole = 0;
  UInt32 matches = 0;
  for (UInt32 i = 0; i < count && objects != nullptr; ++i) {
    const ObjectID object = reinterpret_cast<ObjectID*>(*objects)[i];
    if (OMIsMemberOf(object, classID)) {
      sole = object;
      ++matches;
    }
  }
  if (objects != nullptr) DisposeHandle(objects);
  if (matches == 1 && found != nullptr) *found = sole;
  return 0;
}

namespace {

/* Closes a window's object the way the sweep does: not quitting, for an
   automation update. */
void CloseForUpdate(ObjectID object) {
  WinCloseMessage close{};
  close.header.target = object;
  close.header.code = kWinClose;
  close.forAutomationUpdate = 1;
  OMSendMessage(&close.header);
}

bool ViewShows(ObjectID view, ObjectID dataSet) {
  ViewShowsDataSetMessage ask{};
  ask.header.target = view;
  ask.header.code = kMsgViewShowsDataSet;
  ask.dataSet = dataSet;
  return OMSendMessage(&ask.header) == kOMDone && ask.answer != 0;
}

/* Records the view's saved file for the reopen list; false when the view
   cannot be handled (its window is then passed over). */
bool RecordViewFile(ObjectID view, CShellApp* app, bool* unsaved) {
  ObjectID stream = 0;
  const ObjectID document = OMGetObjectDocument(view);
  if (document == 0 || GetDocumentsDataStream(document, &stream) != kOMDone) return false;
  *unsaved = stream == 0;
  if (*unsaved) return true;
  WinByteMessage needs{};
  needs.header.target = view;
  needs.header.code = kWinNeedsSaving;
  if (OMSendMessage(&needs.header) != kOMDone) return false;
  FSSpec spec{};
  FileSpecMessage info{};
  info.header.target = stream;
  info.header.code = kFileGetInfo;
  info.spec = &spec;
  if (OMSendMessage(&info.header) == kOMDone) {
    char path[1024];
    if (ASI_HFSpec(&spec, path, sizeof path) == noErr) app->AddReopenPath(path);
  }
  return true;
}

}  // namespace

std::string WindowsListItem(SInt16 list, SInt16 item) {
  Str255 text;
  GetIndString(text, list, item);
  char converted[256];
  const long n = ASI_MacToAnsiBuf(reinterpret_cast<const char*>(text + 1), converted, text[0], 0);
  return std::string(converted, size_t(n > 0 ? n : 0));
}

namespace {

UInt8 FoldCase(UInt8 c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return UInt8(c + 0x20);
  switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
  }
}

}  // namespace

bool SameWindowsTextIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(UInt8(a[i])) != FoldCase(UInt8(b[i]))) return false;
  return true;
}

SInt16 CloseViewsForUpdate(ObjectID dataSet) {
  CShellApp* app = ShellApp();
  WindowPtr front = WLFrontNonFloatingWindow();
  if (front != nullptr && WindowIsZoomed(front)) RestoreWindow(front);
  for (WindowPtr w = FrontWindow(); w != nullptr;) {
    WindowPtr next = reinterpret_cast<WindowPtr>(reinterpret_cast<WindowPeek>(w)->nextWindow);
    const ObjectID object = ObjectOfWindow(w);
    if (object != 0 && OMIsMemberOf(object, kTViewSetClass) && ViewShows(object, dataSet) && app != nullptr) {
      bool unsaved = false;
      if (RecordViewFile(object, app, &unsaved)) {
        const SInt32 kept = unsaved ? SetAppUnsavedCloseFlag(1) : 0;
        CloseForUpdate(object);
        if (unsaved) SetAppUnsavedCloseFlag(kept);
      }
    }
    w = next;
  }
  CloseForUpdate(dataSet);
  if (app != nullptr) app->SetLaunchedDataSet(0);
  return AfterUpdateSweep(dataSet);
}

}  // namespace nbshell
