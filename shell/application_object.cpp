/*
** The application object (TApplication): made at class initialisation,
** it makes the program's tool objects at program start and shows the Hints
** window at the first idle moment when the user wishes hints. Its name is
** the name of the program's own resource file.
**
** The preferences are read once per run. A record of another version or
** with a wrong checksum is ignored (the preferences file removes it) and
** the defaults stay in force.
*/
#include "application_object.h"

#include <algorithm>
#include <cstring>

#include "app_shell.h"
#include "hints.h"
#include "layer_hooks.h"
#include "dialog_hooks.h"
#include "shell_service_hooks.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_streams.h"
#include "om_tasks.h"
#include "open_documents.h"
#include "expressions.h"
#include "shell/shell_classes.h"
#include "shell/templates_menu.h"
#include "thermometer.h"
#include "om_preferences.h"
#include "platform/fonts/fonts.h"
#include "platform/intl/script.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "window_class.h"

namespace {

// Messages for the application class arrive at TApplication, which hands them to small functions;
// these and the plain calls further down share one record, gApp, with the preferences and the
// object IDs. Class initialisation loads the preferences and makes the object, creation queues a
// task, program start makes the tool objects, and the task later brings up Hints. Preferences are
// loaded on first demand and then served from memory; saving changes that copy first and then
// writes a sealed byte record. Lower layers reach some of these functions through hooks installed
// during static initialisation.
constexpr unsigned char kAppPreferenceName[] = "\x04" "APPL";
constexpr SInt16 kFallbackFont = 3;
constexpr SInt16 kDefaultSize = 8, kJapaneseSize = 9;
constexpr SInt32 kJapaneseScript = 1;
constexpr SInt32 kAnswersNothing29 = 29;
constexpr OSErr kUserCancelled = 5;

// An ID of 0 means that the object was not made or is no longer known.
struct ApplicationState {
  bool loaded = false;
  AppPreferences preferences{};
  ObjectID application = 0;
  ObjectID clipboard = 0;
  ObjectID toolPalette = 0;
  ObjectID variablesBrowser = 0;
  ObjectID resultsBrowser = 0;
  ObjectID keywordSet = 0;
  ObjectID hints = 0;
  bool startupIdlePassed = false;
};
ApplicationState gApp;
// Kept outside gApp, so ResetAppPreferences leaves installed hooks in place. A null member means
// that its browser is not made.
StartupBrowserHooks gBrowsers{};

/* The file classes lie below the shell: they reach the alert hint, the
   Open dialog and the temporary-folder preference through the hooks,
   installed when the library loads; the formula layer reaches the Hints
   window, and the file classes the relative paths, the same way. */
void ChooseFileHook(UInt32 classID, ConstStr255Param prompt, StandardFileReply* reply) {
  ChooseFileToOpen(classID, prompt, reply);
}
UInt32 LookupFileTypeHook(const FSSpec* spec, OSType fileType, UInt8* container, UInt32* translator) {
  ClassID translatorClass = 0;
  const ClassID target = FindClassForFileType(spec, fileType, container, &translatorClass);
  *translator = translatorClass;
  return target;
}
void* ShowProgressHook(ConstStr255Param title, SInt32 maximum) { return ShowNoStopIndicator(title, maximum); }
void ProgressValueHook(void* indicator, SInt32 value) {
  (void)UpdateIndicatorValue(static_cast<Indicator>(indicator), value);
}
void RemoveProgressHook(void* indicator) {
  // RemoveIndicator takes the address of a handle and gets that of a local copy, so the caller's
  // own pointer is not cleared.
  Indicator shown = static_cast<Indicator>(indicator);
  (void)RemoveIndicator(&shown);
}
// The lambda runs for its side effect and the bool is never read. The hooks are matched by
// position, so their order must follow the members of ShellServiceHooks.
[[maybe_unused]] const bool gHooksInstalled = [] {
  ShellServiceHooks hooks{DisplayAlertHint,   ChooseFileHook,    LoadAppPreferencesFlag,   LookupFileTypeHook,
                          ShowProgressHook,   ProgressValueHook, RemoveProgressHook,       DisplayInformationalHint,
                          RelativePathFrom,   FindWindowObjectOfClass};
  InstallShellServiceHooks(&hooks, nullptr);
  return true;
}();

AppPreferences Defaults() {
  AppPreferences p{};
  p.startup = ScreenIsAtMost512x384() ? 0 : 1;
  p.tempInSystem = 1;
  p.font = GetAppFont();
  Str255 name;
  GetFontName(p.font, name);
  // GetFontName gives an empty name for a font number that has no font, so such a number is
  // replaced before anyone draws with it.
  if (name[0] == 0) p.font = kFallbackFont;
  p.size = GetScriptManagerVariable(smSysScript) == kJapaneseScript ? kJapaneseSize : kDefaultSize;
  p.options[2] = 1;
  return p;
}

void LoadPreferences() {
  if (gApp.loaded) return;
  gApp.preferences = Defaults();
  // Set before the file is read: a call that came back here during the read would return at once
  // with the defaults. It also means that a missing or refused record is not looked for again.
  gApp.loaded = true;
  Handle record = nullptr;
  if (GetNamedPreference(kAppPreferenceName, kAppPreferencesVersion, &record) == kOMDone && record != nullptr) {
    AppPreferences stored{};
    if (ParseAppPreferences(reinterpret_cast<const UInt8*>(*record), size_t(GetHandleSize(record)), &stored)) {
      gApp.preferences = stored;
    }
    // The handle belongs to this function and is released whether or not the record was accepted.
    DisposeHandle(record);
  }
  ComputeDefaultWindowRect();
}

OMStatus ClassInitialize(OMClassInitMessage& m) {
  LoadPreferences();
  m.hasClassData = 1;
  m.offersPreferences = 1;
  // A repeated initialisation keeps a living object; an ID that no longer names one is replaced.
  if (gApp.application == 0 || !OMValidObjectID(gApp.application)) gApp.application = OMNewObject(kTApplicationClass, 0);
  return kOMDone;
}

OMStatus Create(OMCreateMessage& m) {
  // The object carries no data of its own, since its state is in gApp.
  m.data = nullptr;
  // The check keeps the object from being queued twice with the same task number, 0.
  if (!IsTaskOnQueue(m.header.target, 0)) AppendTaskToQueue(m.header.target, 0);
  return kOMDone;
}

OMStatus IdleTask() {
  // Set whether or not hints are wished, so StartupIdlePassed reports the idle moment and not the
  // window.
  gApp.startupIdlePassed = true;
  if (HintsWished()) {
    ObjectID hints = ApplicationHintsObject();
    // Normally the object made at program start is found here; a new one is made if that failed or
    // the object has gone since.
    if (hints == 0) hints = OMNewObject(kTHintsClass, 0);
    if (hints != 0) {
      gApp.hints = hints;
      ShowObjectWindow(hints);
      SelectObjectWindow(hints);
    }
  }
  return kOMDone;
}

// A tool object that cannot be made leaves its ID at 0 and does not stop the start; the answer is
// kOMDone in every case.
OMStatus ProgramStart() {
  BuildTemplatesMenu();
  gApp.clipboard = OMNewObject(kTClipboardClass, 0);
  gApp.toolPalette = OMNewObject(kTDrawPaletteClass, 0);
  if (gBrowsers.createVariableBrowser != nullptr) gBrowsers.createVariableBrowser(&gApp.variablesBrowser);
  if (gBrowsers.createResultsBrowser != nullptr) gBrowsers.createResultsBrowser(&gApp.resultsBrowser);
  if (ExpressionCategory() == 0) (void)CreateExpressionCategory();
  // Asked again after the possible creation, so the ID is right for an existing category as well
  // as a new one.
  gApp.keywordSet = ExpressionCategory();
  if (ApplicationHintsObject() == 0) {
    ObjectID hints = OMNewObject(kTHintsClass, 0);
    if (hints != 0) gApp.hints = hints;
  }
  return kOMDone;
}

/* One panel under the class's own name (the Preferences dialog of the
   classes' panels asks). */
OMStatus ListPreferencePanels(OMPreferencePanelsMessage& m) {
  m.single = 1;
  return kOMDone;
}

/* The application's own dialog lives with the dialogs, above the shell. */
OMStatus ShowPreferencePanel() {
  const OSErr status = nbhooks::ApplicationPreferencesDialog();
  // Cancelling, status 5, is a normal end of the dialog and must not reach the sender as an error;
  // other statuses pass unchanged.
  return status == kUserCancelled ? kOMDone : status;
}

/* The name is the program's resource file's: 11 and 12 go to its stream. */
OMStatus ForwardToResourceFile(OMMessage* message) {
  if (ApplicationResourceFileObject == 0) return kOMNotHandled;
  ObjectID target = message->target;
  // The sender's own message is redirected, so that results land where the sender reads them. Its
  // target is put back afterwards, because the record still belongs to the sender.
  message->target = ApplicationResourceFileObject;
  OMStatus status = OMSendMessage(message);
  message->target = target;
  return status;
}

}  // namespace

void InstallStartupBrowserHooks(const StartupBrowserHooks* hooks) {
  // The hooks are copied, so the caller's record need not outlive the call; null removes both.
  // They take effect only if installed before ProgramStart runs.
  gBrowsers = hooks == nullptr ? StartupBrowserHooks{} : *hooks;
}

AppPreferences CurrentAppPreferences() {
  LoadPreferences();
  return gApp.preferences;
}

// Lays the record out by fixed offsets: version from 0, startup at 8, tempInSystem at 9, font at
// 10, size at 12, options from 14. Numbers are little-endian, so font 3 becomes 3, 0 at bytes 10
// and 11. ParseAppPreferences reads the same offsets, and both must change together. On false the
// bytes may be filled but are not sealed and must not be written out.
bool StoreAppPreferences(const AppPreferences& p, UInt8 bytes[kAppPreferencesBytes]) {
  std::memset(bytes, 0, kAppPreferencesBytes);
  nble::PutU32(bytes, kAppPreferencesVersion);
  bytes[8] = p.startup;
  bytes[9] = p.tempInSystem;
  nble::PutI16(bytes + 10, p.font);
  nble::PutI16(bytes + 12, p.size);
  std::copy(std::begin(p.options), std::end(p.options), bytes + 14);
  Handle sealed = NewHandle(static_cast<Size>(kAppPreferencesBytes));
  if (sealed == nullptr) return false;
  std::memcpy(*sealed, bytes, kAppPreferencesBytes);
  // Sealing comes after all fields are in place and works on a handle, hence the copy out and
  // back.
  bool sealedOk = SealNamedPreference(sealed, kAppPreferencesVersion) == kOMDone;
  if (sealedOk) std::memcpy(bytes, *sealed, kAppPreferencesBytes);
  DisposeHandle(sealed);
  return sealedOk;
}

bool ParseAppPreferences(const UInt8* bytes, size_t size, AppPreferences* p) {
  // The size must match exactly, and both checks come before the first write, so a refused record
  // leaves *p untouched.
  if (bytes == nullptr || size != kAppPreferencesBytes) return false;
  if (!NamedPreferenceIsSound(bytes, static_cast<UInt32>(size), kAppPreferencesVersion)) return false;
  p->startup = bytes[8];
  p->tempInSystem = bytes[9];
  p->font = nble::GetI16(bytes + 10);
  p->size = nble::GetI16(bytes + 12);
  std::copy(bytes + 14, bytes + 17, std::begin(p->options));
  return true;
}

OSErr SaveAppPreferences(const AppPreferences& preferences) {
  // Marks the preferences as loaded; otherwise a later first load would overwrite the values set
  // below.
  LoadPreferences();
  // Memory changes before the write, so the new values hold for this run even if saving fails.
  gApp.preferences = preferences;
  // Whatever the caller passes, startup is 0 both in memory and in the saved record.
  gApp.preferences.startup = 0;
  UInt8 bytes[kAppPreferencesBytes];
  OSErr status = StoreAppPreferences(gApp.preferences, bytes) ? OSErr(noErr) : OSErr(memFullErr);
  Handle record = status == noErr ? NewHandle(static_cast<Size>(kAppPreferencesBytes)) : nullptr;
  if (status == noErr && record == nullptr) status = memFullErr;
  if (status == noErr) {
    std::memcpy(*record, bytes, kAppPreferencesBytes);
    status = OSErr(AddUniqueResource(PreferencesFileObject, &record, kPreferenceType, kAppPreferenceName, 0));
  }
  ComputeDefaultWindowRect();
  return status;
}

// Forgets the object IDs and the idle flag too, without disposing of any object; the next load
// reads the file again.
void ResetAppPreferences() { gApp = ApplicationState{}; }

extern "C" {

OMStatus TApplication(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize: return ClassInitialize(OMArgs<OMClassInitMessage>(message));
    case kOMClassDispose:
      // With the ID forgotten, the next class initialisation makes a fresh object.
      gApp.application = 0;
      return kOMDone;
    case kOMDispose:
    case kOMClassAcknowledge:
    case kAnswersNothing29:
      return kOMDone;
    case kOMCreate: return Create(OMArgs<OMCreateMessage>(message));
    case kOMValidate:
      OMArgs<OMValidateMessage>(message).valid = 1;
      return kOMDone;
    case kOMGetName:
    case kOMSetName:
      return ForwardToResourceFile(message);
    case kOMRunTask: return IdleTask();
    case kOMApplicationStart: return ProgramStart();
    case kOMListPreferencePanels: return ListPreferencePanels(OMArgs<OMPreferencePanelsMessage>(message));
    case kOMShowPreferencePanel: return ShowPreferencePanel();
    default: return OMInheritMessage(message);
  }
}

Boolean LoadAppPreferencesFlag(void) {
  // Loads first because this is also called through a hook, possibly before the class is
  // initialised.
  LoadPreferences();
  return gApp.preferences.tempInSystem;
}

// Does not load the preferences itself and relies on an earlier load, such as that at class
// initialisation. Either pointer may be null.
void GetAppFontAndSize(SInt16* font, SInt16* size) {
  if (font != nullptr) *font = gApp.preferences.font;
  if (size != nullptr) *size = gApp.preferences.size;
}

UInt8 GetAppPreferenceByte(SInt16 index) {
  // Index 2, for example, gives 1 under the defaults; an index outside 0 to 2 gives 0 instead of
  // reading past the array.
  return index >= 0 && index < 3 ? gApp.preferences.options[index] : 0;
}

ObjectID ApplicationObject(void) { return gApp.application; }
}

// Only the remembered ID changes: the former object is not disposed of and the new one is not
// checked.
void ReplaceApplicationObject(ObjectID object) { gApp.application = object; }

extern "C" {

ObjectID ApplicationHintsObject(void) {
  // Hints can be disposed of elsewhere, so the ID is checked on each call and a stale one becomes
  // 0, which tells callers to make a new object.
  if (gApp.hints != 0 && !OMValidObjectID(gApp.hints)) gApp.hints = 0;
  return gApp.hints;
}

void RememberHintsObject(ObjectID hints) { gApp.hints = hints; }
Boolean StartupIdlePassed(void) { return gApp.startupIdlePassed; }
void SetStartupIdlePassed(void) { gApp.startupIdlePassed = true; }
}
