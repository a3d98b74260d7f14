/*
** The window layer: every window of the program is made, shown, hidden,
** selected, dragged and disposed through these calls, so that the
** Toolbox's one front-to-back list keeps three layers: floaters in front
** of document windows, modal dialogs in front of everything. The layer is
** the window kind: 2 dialog, 8 document, 9 floater (0 answers a nil
** window). The alert wrappers show an alert with the floaters and a
** progress window out of the way.
*/
#ifndef NB_INCLUDE_WINDOW_LAYER_H
#define NB_INCLUDE_WINDOW_LAYER_H

#include "platform/dialogs/dialogs.h"
#include "platform/types.h"
#include "platform/windows/windows.h"

enum : SInt16 {
  kWLDialogLayer = 2,
  kWLDocumentLayer = 8,
  kWLFloaterLayer = 9,
};

/* Statuses of the window makers. */
enum : SInt16 {
  kWLNoMemory = -2,
  kWLBreaksLayers = -3,
};

/* Where a new window goes: in front (of its layer) or at the back. */
inline WindowPtr const kWLInFront = reinterpret_cast<WindowPtr>(-1);
/* An alert filter that asks for no filter at all; nil asks for the
   default one. */
inline ModalFilterProcPtr const kWLNoFilter = reinterpret_cast<ModalFilterProcPtr>(-1);

extern "C" {

SInt16 WLNewWindow(WindowPtr* window, void* storage, const Rect* bounds, ConstStr255Param title,
                   Boolean visible, SInt16 procID, WindowPtr behind, Boolean goAwayFlag, SInt32 refCon);
SInt16 WLGetNewWindow(WindowPtr* window, SInt16 windowID, void* storage, WindowPtr behind);
void WLDisposeWindow(WindowPtr window);
void WLCloseWindow(WindowPtr window);
void WLSelectWindow(WindowPtr window);
void WLShowWindow(WindowPtr window);
void WLHideWindow(WindowPtr window);
void WLDragWindow(WindowPtr window, Point start, const Rect* limit);
void WLSendBehind(WindowPtr window, WindowPtr behind);
WindowPtr WLFrontNonFloatingWindow(void);
WindowPtr WLFirstFloatingWindow(void);
WindowPtr WLFirstVisibleFloatingWindow(void);
SInt16 WLGetWindowLayer(WindowPtr window);
void WLSetWindowLayer(WindowPtr window, SInt16 layer);
Boolean WLWindowIsModal(WindowPtr window);
Boolean WLWindowIsAFloater(WindowPtr window);
Boolean WLValidWindow(WindowPtr window);
void WLDeactivateFloatersAndFirstDocumentWindow(void);
void WLActivateFloatersAndFirstDocumentWindow(void);
void WLSuspendFloatingWindows(void);
void WLResumeFloatingWindows(void);
/* The item hit, or -1 when the program may not talk to the user. */
SInt16 WLStopAlert(SInt16 alertID, ModalFilterProcPtr filter);
SInt16 WLNoteAlert(SInt16 alertID, ModalFilterProcPtr filter);
SInt16 WLCautionAlert(SInt16 alertID, ModalFilterProcPtr filter);

/* The filter of an alert or modal dialog given none; program start makes
   it the layer's own (Return, Enter, the cancel keys and first letters of
   button titles). */
extern ModalFilterProcPtr DefaultAlertFilter;
void InstallDefaultAlertFilter(void);
}

/* The floating windows deactivated and suspended while a dialog or a job
   runs, and back on every way out; End puts them back early (before the
   window is activated again, or an alert), Begin sets them aside again. */
class FloatingWindowsAside {
 public:
  FloatingWindowsAside() { Begin(); }
  ~FloatingWindowsAside() { End(); }
  FloatingWindowsAside(const FloatingWindowsAside&) = delete;
  FloatingWindowsAside& operator=(const FloatingWindowsAside&) = delete;
  void Begin() {
    WLDeactivateFloatersAndFirstDocumentWindow();
    WLSuspendFloatingWindows();
    ended_ = false;
  }
  void End() {
    if (ended_) return;
    ended_ = true;
    WLResumeFloatingWindows();
    WLActivateFloatersAndFirstDocumentWindow();
  }

 private:
  bool ended_ = false;
};

#endif
