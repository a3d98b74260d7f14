/*
** The application shell's exported interface: the record that travels with
** every Toolbox event through the event loop and the window messages, the
** record that describes a file to open, the menu command message, and the
** entry points other subsystems, plug-ins and the executable call.
**
** These records live only in memory; their fields keep the documented order
** with native sizes (nothing here is stored).
*/
#ifndef NB_INCLUDE_APP_SHELL_H
#define NB_INCLUDE_APP_SHELL_H

#include "om.h"
#include "om_protocols.h"
#include "platform/controls/controls.h"
#include "platform/events/events.h"
#include "platform/files/files.h"
#include "platform/menus/menus.h"
#include "platform/types.h"
#include "platform/win32/windowing.h"
#include "platform/windows/windows.h"

struct TPrint;

/* The record of one event as it goes through the loop and the window
   messages 413-420 and 431 (their first argument). */
struct EventContext {
  EventRecord event;
  WindowPtr window;    /* the window the event concerns, nil for none */
  ObjectID object;     /* that window's object (its reference constant) */
  Point local;         /* the mouse in the window's local coordinates */
  UInt32 lastClickTime;
  UInt8 character;
  UInt8 doubleClick;
  UInt8 shift, option, command, control;
  UInt8 active;
  UInt8 quit;          /* RunEventLoop returns once it is set */
};

/* A file to open: argument of message 400 to the application object and
   of OpenSpecifiedFile. */
struct OpenFileRequest {
  OSType fileType;
  ClassID targetClass;
  ClassID translatorClass;
  UInt8 flags;              /* 0 from every builder in the shell */
  UInt32 reopenIfOpen;      /* 0: an open document of the file is brought forward */
  UInt32 reserved;
  ObjectID result;          /* filled by the receiver of 400 */
  FSSpec file;
};

/* The window messages that carry an event (413-420, 431). */
struct WindowEventMessage {
  OMMessage header;
  EventContext* context;
};

/* 417: a menu command for a window's object. */
struct MenuCommandMessage {
  OMMessage header;
  SInt16 menu;
  SInt16 item;
  UInt8 option;
  UInt8 command;
};

/* 400 to the application object: open a document from a request. */
struct OpenFileMessage {
  OMMessage header;
  OpenFileRequest* request;
};

/* 27 and 28: an Apple event exchange's yield and notification. */
struct AppleEventExchangeMessage {
  OMMessage header;
  SInt16 eventCode;
  SInt16 shortValue;
  SInt32 longValue;
};

enum : SInt32 {
  kAppleEventYieldMessage = 27,
  kAppleEventNotifyMessage = 28,
};

/* The menus of the bar and the items the shell handles itself. */
enum : SInt16 {
  kAppleMenu = 1,
  kFileMenu = 2,
  kEditMenu = 3,
  kToolsMenu = 4,
  kViewMenu = 6,
  kDataMenu = 8,
  kWindowsMenu = 9,
  kLastBarMenu = 9,
  kLastMenu = 34,
};

extern "C" {

/* Event loop. */
void DoAnEvent(EventContext* context, Point* lastClick);
void RunEventLoop(EventContext* context);
void ClearEventContext(EventContext* context);
void PrepareEventRecord(const EventRecord* event, EventContext* context);
void DoActivateEvent(EventContext* context);
void DoUpdateEvent(EventContext* context);
void DoGrowEvent(EventContext* context);
void DoContentClick(EventContext* context);
void DoKeyEvent(EventContext* context);
void DoIdleEvent(EventContext* context);
Boolean DoSuspendResume(EventContext* context);
void DoOSEvent(EventContext* context);
void DoHighLevelEvent(EventContext* context);
/* Activate, suspend/resume and high-level events, which reach the program
   also while another loop (a busy poll, a modal dialog) runs; true when
   the event was one of them. */
Boolean DoBackgroundEvent(const EventRecord* event);
/* Lets events of other windows proceed while a modal dialog runs. */
void HandleBackgroundEventInModal(WindowPtr dialog, EventRecord* event);
/* Shows which button a key stands for: pressed, briefly, then released. */
void FlashButton(ControlHandle control);
Boolean ClickAllowedInWindow(WindowPtr window, SInt16 part);
void ActivateWindowObject(WindowPtr window, Boolean activate);
void UpdateWindowNow(WindowPtr window);
void UpdateWindowNowKeepPort(WindowPtr window);
Boolean FrontWindowIsModal(void);
void DismissAboutBox(WindowPtr* window);
/* Set by a modal dialog when it is done; the nested loop then returns. */
void SetModalDone(void);
Boolean AppIsInBackground(void);

/* Menus. */
void BuildMenus(void);
void AdjustMenus(void);
void ResetMenus(void);
void SetMenusForObjectlessWindow(WindowPtr window);
void EnableWholeMenu(SInt16 menuID);
UInt32 GetEnabledMenusMask(void);
void InvalMenuBar(Boolean now);
void RefreshMenuBar(void);
void BuildWindowsMenu(void);
void BuildCurrencyMenu(SInt16 digits);
void UpdateColorMenu(void);
void MarkFontMenu(SInt16 font, SInt16 size, SInt16 style);
/* What the Tools and Data menus need of the windows above the shell (the
   browsers, the draw palette, the Preferences and font size dialogs),
   installed by them as the library loads. Items are the Tools menu's: 5
   the variables browser, 6 the results browser, 7 the draw palette. */
struct ShellToolHooks {
  ObjectID (*toolWindow)(SInt16 item);  /* the window object, 0 for none */
  void (*toggleBrowser)(SInt16 item);   /* items 5 and 6 */
  OSErr (*preferences)(void);
  Boolean (*askFontSize)(SInt16* size);
};
void InstallShellToolHooks(const ShellToolHooks* hooks);
/* A font chosen from the font menu: its number, and a size it has (the
   size changed only when the font lacks it); the menus marked. */
void ChooseFontMenuItem(GrafPtr port, SInt16 item, SInt16* font, SInt16* size);
/* A size chosen from the size menu; the last item asks for one, and
   cancelling it changes nothing. */
void ChooseSizeMenuItem(GrafPtr port, SInt16 item, SInt16 font, SInt16* size);
void CheckWindowsMenuItems(void);
void SetWindowsMenuRebuild(void);
void UnfudgeMenuItem(StringPtr text);
SInt16 FindFreeMenuID(void);
void GetMenuTitleText(MenuHandle menu, StringPtr title);
Handle CopyHandle(Handle source);

/* Menu commands. */
void MenuClickOrKey(EventContext* context);
Boolean HandleApplicationMenu(SInt16 menu, SInt16 item, EventContext* context);
ObjectID OpenSpecifiedFile(OpenFileRequest* request);
ObjectID DoOpenItem(ClassID classFilter, ConstStr255Param prompt, void* unused, Boolean* flag);
void NewViewDocument(void);
void ZoomObjectWindow(WindowPtr window, SInt16 part);
void Quit(EventContext* context);
/* Ends as Quit does with every save question answered Don't Save. */
void QuitWithoutSaving(EventContext* context);
void SelectSoleDocumentWindow(ObjectID document);
Boolean IsOpeningSpecial(void);

/* Apple events and opening by path. */
void InstallAppleEventHandlers(EventContext* quitReference);
void DisposeAppleEvents(void);
Boolean MayInteractWithUser(void);
/* The path is Windows-1252, zero-ended. */
OSErr OpenDocumentByPath(const char* path, ObjectID* document);
OSErr OpenFileByPath(const char* path);
void AppleEventsNotifyProc(ObjectID object, SInt16 eventCode, SInt16 shortValue, SInt32 longValue);
void AppleEventsYieldProc(ObjectID object, SInt16 eventCode, SInt16 shortValue, SInt32 longValue);

/* Window procedures. */
win32::LRESULT MainWndProc(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);
win32::LRESULT SubWndProc(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);
win32::LRESULT SubMDIWndProc(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);
void NestImmediateWindowUpdates(Boolean nest);
Boolean ImmediateUpdatesNested(void);
win32::LRESULT QueryCloseMdiChildren(void);
void OpenDroppedFiles(win32::HDROP drop);

/* Program start and end. */
void StartApplication(void);
Boolean InitProgram(EventContext* context);
void ReadSystemCapabilities(void);
void ResetSignalState(void);
void ShutDownApplication(void);

/* Clipboard. */
OSErr CreateAppClipboard(void);
ObjectID AppClipboardObject(void);
/* The platform kind read at start-up. */
SInt32 RunningPlatform(void);
/* Whether the program runs on Win32s (known once the platform was read at
   start-up), where only Windows metafiles are recorded. */
Boolean AppRunsOnWin32s(void);
/* The wrappers of a clipboard object's messages; the App forms ask the
   application's clipboard. Kind 0 when the message fails. */
SInt32 GetClipboardKind(ObjectID clipboard);
OSErr GetClipboardText(ObjectID clipboard, Handle* text, SInt32* length, Handle* style);
/* The picture of a picture content (kind 1). */
OSErr GetClipboardObject(ObjectID clipboard, Handle* picture);
/* The content as an enhanced metafile (763) or a metafile picture (764):
   a clipboard here records no Windows metafiles, so both answer not
   handled with a nil handle. */
OSErr ClipboardContentEnhMetafile(ObjectID clipboard, Handle* metafile);
OSErr ClipboardContentMetafilePict(ObjectID clipboard, Handle* metafile);
OSErr GetClipboardObjects(ObjectID clipboard, ClassID* objectClass, SInt32* count, Handle* objects);
/* Objects of the class of `ofClass` as the new content; on success the
   clipboard owns the list and the caller's count and handle are cleared. */
OSErr PutClipboardObjects(ObjectID clipboard, ObjectID ofClass, SInt32* count, Handle* objects);
/* The variables among copied objects: the clipboard's own list when all
   are, else a new list of those that are (newHandle set: the caller's);
   207 for no objects or no variable, -108 without memory. */
OSErr GetClipboardVariables(ObjectID clipboard, ClassID* objectClass, SInt32* count, Handle* variables,
                            Boolean* newHandle);
SInt32 GetAppClipboardKind(void);
Boolean AppClipboardHasData(void);
Boolean AppClipboardHasText(void);
OSErr GetAppClipboardText(Handle* text, SInt32* length, Handle* style);
OSErr PutAppClipboardText(SInt32 length, Handle text, Handle style);
OSErr ClearAppClipboard(void);
/* The clipboard's own copied objects (kind 4: the class of the composite
   they were copied from, their count and list) and picture (kind 1); the
   clipboard keeps them. */
OSErr GetAppClipboardObjects(ClassID* objectClass, SInt32* count, Handle* objects);
OSErr GetAppClipboardObject(PicHandle* picture);
/* The clipboard takes copied items (and the list) from a page composite;
   without a clipboard they are disposed. */
OSErr AppendAppClipboardObjects(Handle ids, ObjectID pageComposite);
struct ClipboardData;
/* The clipboard's content descriptor (3 for an object that is not the
   clipboard); releasing the content (recorded in the open transaction;
   with `keep` listed objects are not disposed); a list of objects as the
   new content (the clipboard adopts the id handle). */
OMStatus ClipboardGetContentDescriptor(ObjectID clipboard, ClipboardData* content);
void ClipboardReleaseContent(ObjectID clipboard, Boolean keep);
OMStatus ClipboardSetContent(ObjectID clipboard, const ClipboardData* content);
/* The clipboard takes the text (and style, nil for plain) handles. */
OSErr PutClipboardText(ObjectID clipboard, SInt32 length, Handle text, Handle style);
/* The content as format 1 (picture) or 2 (text): the clipboard's own
   handle, or for objects a new one their class writes (`copied` set, the
   caller disposes it); 6 for a picture asked as text or the reverse, 3
   for anything else. */
OSErr GetClipboardDataAs(ObjectID clipboard, SInt16 format, Handle* data, Boolean* copied);
OSErr ConvertClipboardObjects(ObjectID clipboard, SInt16 format, Handle* data);
/* Asks the class of copied objects to write them in a format (2101). */
OMStatus ClassWriteClipboardObjects(ClassID objectClass, SInt32 count, Handle objects, ObjectID stream, UInt32 format);
OSErr ImportSystemScrap(void);
OSErr ExportSystemScrap(void);
void ToggleClipboardWindow(void);
Boolean ScrapInUse(void);
Boolean ClipboardTransferInUse(void);

/* Windows and printing utilities. Paths are Windows-1252, zero-ended. */
SInt16 NumberScriptsInstalled(void);
SInt16 SetNumberScriptsInstalled(SInt16 n);
void SetCurrentDirectoryToApp(void);
/* noErr; fnfErr when nothing is there, or a folder where a file is wanted;
   dirNFErr for a file where a folder is wanted. */
OSErr GetPathAttributes(const char* path, SInt16 kind, UInt32* attributes);
OSErr FileExists(const char* path, SInt16 kind);
void MakeRelativePath(const char* from, const char* to, char* out, size_t size);
void RelativePathFrom(const char* from, const char* to, char* out, size_t size);
void ArrangeMdiWindows(SInt16 item);
void MinimizeWindow(WindowPtr window);
void RestoreWindow(WindowPtr window);
void MaximizeWindow(WindowPtr window);
Boolean WindowIsZoomed(WindowPtr window);
Boolean FrameIsIconic(void);
void ClientAreaLocalRect(Rect* rect);
void ClientAreaMacRect(Rect* rect);
/* Centres a Toolbox rectangle over the main frame (over the screen while
   the frame is minimised), kept 3 pixels inside the screen's edges; an
   empty rectangle is left alone. */
void CenterRectOnFrame(Rect* rect);
/* The folder chooser: 1 and the folder's path (Windows-1252, zero-ended),
   or 0 and an empty text when the user cancels. */
SInt16 ChooseDirectory(char* path, SInt32 size, SInt32 unused, const char* title);
/* A Mac Roman text for the status bar; nil brings back the idle text. */
void SetStatusText(const char* text);
void DestroySplashWindow(void);
Boolean PrintingInProgress(void);
void BeginPrinting(TPrint** record);
void EndPrinting(void);
void ShowDiskErrorAlert(OSErr error);
/* The process has no handle limit to raise here; kept for the start-up. */
void SetHandleCountTo64(void);
/* The temporary folder's path with its final separator; its length. */
SInt32 GetTempFolderPath(SInt32 size, char* buffer);
/* Moves a window, size unchanged and without a repaint, so that it is
   centred over the main frame as CenterRectOnFrame centres a rectangle. */
void CenterMacWindow(WindowPtr window);
/* Cuts a window rectangle to what the screen holds with the frame's
   borders and caption, by moving its right and bottom edges. */
void LimitRectToScreen(Rect* rect);
/* A control's rectangle in its window; without a control, the rectangle's
   bottom becomes its top plus the combo-box height. */
void NativeControlMacRect(ControlHandle control, Rect* rect);
/* The height of a horizontal scroll bar and the width of a vertical one. */
void GetScreenCellMetrics(SInt16* scrollBarHeight, SInt16* scrollBarWidth);
/* The system's button highlight, face, shadow and text, window, window
   text and grey text colours; a grey text equal to the button face is
   darkened by 64 in each component so that it stays readable. On an
   unknown platform the outputs keep what the caller put there. */
void GetSystemColours(RGBColor* highlight, RGBColor* face, RGBColor* shadow, RGBColor* buttonText, RGBColor* window,
                      RGBColor* windowText, RGBColor* greyText);
/* The window definition number of a 'DCmd' or 'WIND' template set to
   `value` (the template kept loaded); answers the previous number, 0 for
   another type or a template that cannot be loaded. */
SInt16 SetResourceWindowDefinition(ResType type, SInt16 id, SInt16 value);
/* The same, under the name the window utilities export it by. */
SInt16 SetTemplateProcID(ResType type, SInt16 id, SInt16 value);
/* Font 0 is the system font family, 1 the application font. */
SInt16 MapSpecialFontNumber(SInt16 font);
/* Whether the program was started to serve automation. */
Boolean StartedForAutomation(void);
/* The unsaved-close flag of the application object; answers the old. */
SInt32 SetAppUnsavedCloseFlag(SInt32 value);
/* Called at the end of the update sweep; nothing to do here. */
SInt16 AfterUpdateSweep(ObjectID dataSet);
/* Prints a spooled job with the default port and buffers. */
void PrintPictFile(TPrint** record);
}

/* The formats GetClipboardDataAs answers. */
enum : SInt16 { kClipboardPictureFormat = 1, kClipboardTextFormat = 2 };

/* Kinds of GetPathAttributes. */
enum : SInt16 { kPathAnyKind = 0, kPathMustBeFolder = 1, kPathMustBeFile = 2 };

#endif
