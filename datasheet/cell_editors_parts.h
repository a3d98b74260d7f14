/*
** What the in-place editors' two files share: the editor protocol's codes,
** messages and texts, the editor's fields, and the helpers the value and
** column-name editors call. cell_editors.cpp holds the editor cell
** (TEditCell); cell_editor_kinds.cpp the value editor (TEditDataCell) and
** the column-name editor (TColumnNameEdit).
*/
#ifndef NB_DATASHEET_CELL_EDITORS_PARTS_H
#define NB_DATASHEET_CELL_EDITORS_PARTS_H

#include <map>
#include <string>
#include "data_types.h"
#include "datasheet_window.h"
#include "finger.h"
#include "om_messages.h"
#include "om_selections.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/textedit/textedit.h"

namespace nbcelled {

constexpr UInt32 kBlockVersion = 0x00010001;
constexpr UInt32 kFlatBlockSize = 24, kTextStateSize = 294;
constexpr SInt16 kMaxText = 255;
constexpr SInt16 kCommandNames = 1022, kTypingName = 6, kRenameName = 7, kNewColumnName = 9, kNewRowName = 10;
constexpr SInt16 kSheetComplaints = 1002, kLockedItem = 15, kConfirmReadingItem = 14, kAnalysisColumnItem = 31;
constexpr SInt16 kStopAlert = 600, kCautionAlert = 608;
constexpr SInt16 kUndoTypingName = 15, kRedoTypingName = 16;
constexpr SInt16 kEditMenuID = 3, kUndoItem = 1;
constexpr SInt16 kIBeamCursor = 1;
/* The date flavour a confirmation shows a date in. */
constexpr SInt16 kConfirmDateFlavor = 23;
constexpr UInt16 kKeyEventsMask = 0x28;
constexpr SInt16 kTextInset = 4;
const Rect kOffscreen{-32000, -32000, -31999, -31999};
constexpr OMStatus kNotApplicable = 3, kBadVersion = 7, kNotAnswered = 6, kRefused = 102, kNothingToUndo = 301;
constexpr UInt32 kSelectionChange = 3;
constexpr SInt16 kForwardDelete = 127, kBackspace = 8;

enum : SInt32 {
  kEditorCellRect = 2350,
  kEditorGetText = 2351,
  kEditorParse = 2352,
  kEditorTransactionName = 2353,
  kEditorStore = 2354,
  kEditorSuspend = 2355,
  kEditorUndo = 2356,
  kEditorMenus = 2357,
  kEditorCoveredCell = 2358,
  kEditorReload = 2359,
  kSelDelete = 2398,
  kSelMove = 2401,
};

struct EditorState {
  TEHandle te = nullptr;
  UInt8 noText = 1;
  UInt8 dirty = 0;
  UInt8 suspended = 0;
  SInt16 pane = 0;
  UInt32 undoState = 0;
  std::string undoText;
  /* The column this editor's first key made from the input column, until
     an entry is stored in it: an entry given up leaves no column. */
  ObjectID madeColumn = 0;
};


/* Messages of the editor protocol and the key. */
struct KeyMessage {
  OMMessage header;
  UInt8 character;
  UInt8 pad[2];
  UInt8 command;
  UInt8 pad2[2];
  UInt32 when;
};
struct RectMessage {
  OMMessage header;
  Rect rect;
};
struct TextMessage {
  OMMessage header;
  Str255 text;
  SInt16 justification;
};
struct ParseMessage {
  OMMessage header;
  const unsigned char* text;
  Finger* value;
  UInt8* done;
};
struct StoreMessage {
  OMMessage header;
  const unsigned char* text;
  const Finger* value;
};
struct CellMessage {
  OMMessage header;
  SInt32 column;
  SInt32 row;
};
struct ClipboardMessage {
  OMMessage header;
  ObjectID clipboard;
};
struct PointMessage {
  OMMessage header;
  Point where;
  UInt8 inside;
};

/* The window as the port, clipped to the editor, for one drawing or text
   operation; the port and its clip come back afterwards. */
class EditorPort {
 public:
  EditorPort(DataSetWindow* w, const Rect& clip) {
    GetPort(&saved_);
    if (w == nullptr) return;
    SetPort(w->port);
    clip_ = NewRgn();
    GetClip(clip_);
    ClipRect(&clip);
  }
  ~EditorPort() {
    if (clip_ != nullptr) {
      SetClip(clip_);
      DisposeRgn(clip_);
    }
    SetPort(saved_);
  }
  EditorPort(const EditorPort&) = delete;
  EditorPort& operator=(const EditorPort&) = delete;

 private:
  GrafPtr saved_ = nullptr;
  RgnHandle clip_ = nullptr;
};

EditorState* StateOf(ObjectID editor);

std::string TextOf(TEHandle te);

CellRange FirstRange(ObjectID selection);

bool HasRange(ObjectID selection);

ObjectID OwnerOf(ObjectID selection);

/* The one variable the editor covers (2379), 0 when not exactly one. */
ObjectID CoveredVariable(ObjectID selection, bool expandCompacts);

void Name(SInt16 item, Str255 out);

DataSetWindow* WindowOf(ObjectID editor);

/* The visible part of the editor: its cell inside its pane. */
Rect EditorClip(ObjectID editor, DataSetWindow* w);

void SetText(TEHandle te, const unsigned char* bytes, SInt32 length);

/* The cell's text (2351) into the record; the no-text and dirty flags. */
void LoadText(ObjectID editor, EditorState* e);

/* Typing (1912) once the subclass made the record shown. */
OMStatus Typing(OMMessage* m);

}  // namespace nbcelled

#endif
