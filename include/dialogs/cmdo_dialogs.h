/*
** Cmdo dialogs: every dialog of the program and the plug-ins that is not a
** standard alert. A dialog is an object of class 13 built from a 'DCmd'
** template and completed by a handler procedure the caller supplies; callers
** create the object, build it (GetNewCmdoDialog), run it (DoModalCmdoDialog),
** read the values with the readers below and dispose the object.
**
** Readers take the state handle and answer 0, false, nil or an empty
** rectangle for a nil handle, an item number outside 1..count or an item of
** another kind. Writers take the dialog's ObjectID and send the class's
** messages, so the window is redrawn and the enable rules follow.
**
** The state and its items live only in memory, so they are plain C++
** records; the template they are built from is the stored form
** (dialogs/dialog_template.cpp reads it).
*/
#ifndef NB_INCLUDE_CMDO_DIALOGS_H
#define NB_INCLUDE_CMDO_DIALOGS_H

#include <cstdint>
#include <string>
#include <vector>

#include "draw_helpers.h"
#include "om.h"
#include "platform/controls/controls.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/textedit/textedit.h"
#include "platform/types.h"

struct ListRecord;
struct EventContext;

/* Item kinds; 18 is made at run time from 8 and 9. */
enum CmdoItemKind : SInt16 {
  kCmdoPushButton = 1,
  kCmdoCheckBox = 2,
  kCmdoRadioButton = 3,
  kCmdoEditText = 4,
  kCmdoRule = 5,
  kCmdoGroupBox = 6,
  kCmdoStaticText = 7,
  kCmdoPopUpMenu = 8,
  kCmdoEditTextMenu = 9,
  kCmdoList = 10,
  kCmdoPicture = 11,
  kCmdoIcon = 12,
  kCmdoUserItem = 13,
  kCmdoDynamicText = 14,
  kCmdoPictureRadio = 15,
  kCmdoToggle = 16,
  kCmdoIconPopUp = 17,
  kCmdoComboBox = 18,
};

/* Behaviour bits of an item. */
enum : UInt8 {
  kCmdoEnabled = 1,
  kCmdoFixedByProgram = 2,
  kCmdoVisible = 4,
};

/* Handler events. */
enum CmdoHandlerEvent : SInt16 {
  kCmdoBuilt = 1,
  kCmdoDisposing = 2,
  kCmdoMouseDown = 3,
  kCmdoKeyDown = 4,
  kCmdoActivate = 5,
  kCmdoUpdateBegins = 6,
  kCmdoItemsDrawn = 7,
  kCmdoCursor = 8,
  kCmdoResized = 9,
  kCmdoItemHit = 10,
  kCmdoMenusSet = 11,
  kCmdoMenuCommand = 12,
  kCmdoButtonHit = 13,
  kCmdoBalloon = 14,
  kCmdoFieldCheck = 15,
  kCmdoForeignMessage = 16,
  kCmdoMinimumSize = 17,
};

/* Messages of the class. */
enum CmdoDialogCode : SInt32 {
  kCmdoBuild = 700,
  kCmdoRunModal = 701,
  kCmdoSetRadio = 702,
  kCmdoSetCheck = 703,
  kCmdoSetPopUp = 704,
  kCmdoFocus = 705,
  kCmdoReplaceRange = 706,
  kCmdoGetText = 707,
  kCmdoEnable = 708,
  kCmdoDisable = 709,
  kCmdoSelectRange = 710,
  kCmdoGetState = 711,
  kCmdoAddGrowBox = 712,
  kCmdoSetDefault = 713,
  kCmdoApplyRules = 714,
  kCmdoActivateItem = 715,
  kCmdoSetText = 716,
  kCmdoGetNumber = 717,
};

/* One item of a running dialog. Rectangles are in the window's local
   coordinates; `rect` is the item's own area (the field of an edit item,
   the box of a pop-up, the list of a list, the off state of a toggle). */
struct CmdoItem {
  std::string help1, help2;
  SInt32 enableRule = 0;
  std::vector<SInt16> links;     /* signed: a negative link is inverted */
  std::vector<SInt16> backLinks; /* items whose rules name this one */
  UInt8 behavior = kCmdoEnabled | kCmdoVisible;
  SInt16 kind = 0;

  std::string title; /* button title, label, group title, static text */
  Rect rect = {0, 0, 0, 0};
  Rect labelRect = {0, 0, 0, 0};
  Rect rectOn = {0, 0, 0, 0};       /* toggle: the on state */
  Rect templateBox = {0, 0, 0, 0};  /* pop-ups: the box as stored */
  Rect menuButton = {0, 0, 0, 0};   /* edit text with menu */

  ControlHandle control = nullptr;
  UInt8 cancel = 0;
  UInt8 value = 0;
  SInt16 nextInRing = 0;

  Handle text = nullptr; /* edit field's text while it does not own the record */
  SInt32 textLength = 0;
  SInt32 dataType = 11;
  UInt8 edited = 0;
  std::string minText, maxText, menuHelp;

  SInt16 fontNumber = 0, fontSize = 0, menuFont = 0, menuSize = 0;
  UInt8 style = 0;
  bool hasDynamicText = false; /* kind 14: an empty text shows nothing */

  SInt16 current = -1; /* pop-ups: the current menu item */
  MenuHandle menu = nullptr;
  UInt8 autoSize = 1;
  std::vector<std::string> lines; /* menu item or list line texts */

  ListRecord* list = nullptr;
  SInt16 doubleClickButton = 0;

  PicHandle picture = nullptr, pictureOn = nullptr;
  Handle icon = nullptr;
  SInt16 userValue = 0;

  /* combo box (kind 18) */
  SInt16 sourceKind = 0;
  SInt16 comboCurrent = -1;
  ControlHandle nativeControl = nullptr;
  SInt32 controlNumber = -1;
};

struct CmdoDialogStateRecord {
  SInt16 itemCount = 0;
  SInt16 owner = 0;          /* the edit item whose text is in `te` */
  TEHandle te = nullptr;     /* the one shared TextEdit record */
  SInt16 focus = 0;
  SInt16 focusableCount = 0;
  Str255 typeAhead = {0};
  UInt32 typeAheadTime = 0;
  SInt16 defaultButton = 0;
  SInt16 cancelButton = 0;
  SInt16 endingItem = 0;
  UInt32 userData = 0;
  std::vector<CmdoItem> items; /* item n is items[n - 1] */
};
typedef CmdoDialogStateRecord** CmdoDialogState;

/* The item argument is an item number, 0, or the address of the event
   context or message the event names, so it is pointer-wide. */
typedef UInt8 (*CmdoHandlerProc)(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog);

/* Message layouts (arguments after the header). */
struct CmdoBuildMessage {
  OMMessage header;
  UInt16 number;
  CmdoHandlerProc handler;
  UInt32 userData;
};
struct CmdoItemMessage { /* 701 (out item), 702, 705, 713, 715 */
  OMMessage header;
  SInt16 item;
};
struct CmdoItemValueMessage { /* 703, 708, 709 */
  OMMessage header;
  SInt16 item;
  UInt8 value;
};
struct CmdoPopUpMessage { /* 704 */
  OMMessage header;
  SInt16 item;
  SInt16 menuItem;
};
struct CmdoReplaceMessage { /* 706 */
  OMMessage header;
  SInt32 length;
  const void* characters;
  SInt32 start;
  SInt32 end;
};
struct CmdoTextMessage { /* 707 (out length and text), 716 */
  OMMessage header;
  SInt16 item;
  SInt32 length;
  Handle text;           /* 707 */
  const void* characters; /* 716 */
};
struct CmdoSelectMessage { /* 710 */
  OMMessage header;
  SInt16 start;
  SInt16 end;
};
struct CmdoResolveNameMessage { /* 13: an item by its number or its text */
  OMMessage header;
  SInt16 length;
  const unsigned char* name;
  UInt8 wanted;  /* must be non-zero */
  UInt32 answer1;
  UInt32 answerKind; /* 2 when an item was found */
  UInt8 answer3;
  Rect* rect;        /* out: the item's rectangle, global */
};
struct CmdoStateMessage { /* 711 */
  OMMessage header;
  CmdoDialogState state;
};

extern "C" {

OMStatus GetNewCmdoDialog(ObjectID dialog, SInt16 number, CmdoHandlerProc handler, UInt32 userData);
OMStatus DoModalCmdoDialog(ObjectID dialog, SInt16* endingItem);
CmdoDialogState GetCmdoDialogStateHdl(ObjectID dialog);
OMStatus AddGrowBoxToDCmdo(ObjectID dialog);

void DlgGetItemRect(CmdoDialogState state, SInt16 item, Rect* rect);
void GetCustomItemsRect(CmdoDialogState state, SInt16 item, Rect* rect);
ListRecord* GetItemListPtr(CmdoDialogState state, SInt16 item);
UInt8 DlgGetCheckBox(CmdoDialogState state, SInt16 item);
OMStatus DlgSetCheckBox(ObjectID dialog, SInt16 item, UInt8 value);
Boolean DlgGetRadioButton(CmdoDialogState state, SInt16 item);
OMStatus DlgSetRadioButton(ObjectID dialog, SInt16 item);
SInt16 GetGroupsSetButton(CmdoDialogState state, SInt16 item);
SInt16 DlgGetPopUp(CmdoDialogState state, SInt16 item);
OMStatus DlgSetPopUp(ObjectID dialog, SInt16 item, SInt16 menuItem);
void DlgSetPopUpAutoSizeFlag(ObjectID dialog, SInt16 item, UInt8 flag);
UInt8 DlgGetEnableState(CmdoDialogState state, SInt16 item);
OMStatus DlgSetEnableState(ObjectID dialog, SInt16 item, UInt8 enable);
OMStatus SetCmdoItemEnabled(ObjectID dialog, SInt16 item);
OMStatus SetCmdoItemDisabled(ObjectID dialog, SInt16 item);
UInt8 DlgGetItemBehavior(CmdoDialogState state, SInt16 item);
OMStatus SetActiveDialogItem(ObjectID dialog, SInt16 item);
OMStatus DlgSelectEditText(ObjectID dialog, SInt16 item);
OMStatus SetUserEnteredTextSelection(ObjectID dialog, SInt16 start, SInt16 end);

void GetUserEnteredText(ObjectID dialog, SInt16 item, Str255 text);
OMStatus SetUserEnteredText(ObjectID dialog, SInt16 item, ConstStr255Param text);
Boolean GetUserChangedText(CmdoDialogState state, SInt16 item);
void SetUserChangedText(ObjectID dialog, SInt16 item, UInt8 flag);
void SetDynamicText(ObjectID dialog, SInt16 item, ConstStr255Param text);
Boolean GetUserEnteredDouble(ObjectID dialog, SInt16 item, double* value);
Boolean GetUserModifiedDouble(ObjectID dialog, SInt16 item, double* value);
Boolean GetUserEnteredReal(ObjectID dialog, SInt16 item, float* value);
Boolean GetUserModifiedReal(ObjectID dialog, SInt16 item, float* value);
Boolean GetUserEnteredInteger(ObjectID dialog, SInt16 item, SInt16* value);
Boolean GetUserEnteredLong(ObjectID dialog, SInt16 item, SInt32* value);
OMStatus SetUserEnteredInteger(ObjectID dialog, SInt16 item, SInt16 value);
/* The value as text of the data type, in the flavor and digits given, made
   to fit the item's width (fit) or 250 pixels, in the system font at 12. */
OMStatus GenSetUserEnteredDouble(ObjectID dialog, SInt16 item, double value, SInt16 flavor, SInt32 digits, UInt8 fit);
OMStatus SetUserEnteredDouble(ObjectID dialog, SInt16 item, double value);
OMStatus GenSetUserEnteredReal(ObjectID dialog, SInt16 item, float value, SInt16 flavor, SInt32 digits, UInt8 fit);
OMStatus SetUserEnteredReal(ObjectID dialog, SInt16 item, float value);
OMStatus SetUserEnteredLong(ObjectID dialog, SInt16 item, SInt32 value);

/* The font and size menus of dialogs: the application's Font and Size
   menus copied into pop-ups, the font's item made current, and the sizes
   the chosen font has shown in outline. */
void CopyMenu(MenuHandle source, MenuHandle destination);
void DlgSetFontMenu(ObjectID dialog, SInt16 item, SInt16 fontNumber);
void DlgCheckMouseInFontSize(const EventContext* context, const CmdoItem* sizeItem, const CmdoItem* fontItem);

/* The size menu's last item ('DCmd' 11): asks for a font size over
   *size, true with the whole number typed (0 to 32765) after OK; false
   when cancelled or when the dialog cannot be made. The caller checks
   that its port can take the size. */
Boolean AskFontSize(SInt16* size);

/* The forward-delete key in a text editor: the selection, or with an
   insertion point the character after it, is deleted; nothing at the end
   of the text. */
void TextDeleteForward(TEHandle te);
}

/* Gives a pop-up, edit-with-menu or combo item a new menu (the dialog
   owns it from then on): 0; -109 when the dialog has no data; 3 for an
   item out of range. */
OMStatus DlgSetItemMenu(ObjectID dialog, SInt16 item, MenuHandle menu);

#endif
