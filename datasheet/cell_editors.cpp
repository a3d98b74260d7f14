/*
** In-place editors of a data set sheet: a one-cell data selection that
** owns a single-line text record over the cell (TEditCell), with the value
** editor (TEditDataCell) and the column-name editor (TColumnNameEdit) that
** say what the cell holds. Typing, the text's own cut, copy, paste and
** clear, one step of Undo Typing, and the commit that parses and stores the
** text in one window transaction when the user leaves the cell.
**
** The editor's fields live beside the selection's record, keyed by the
** editor object: the data selection's record belongs to the data layer.
**
** A committed text is at most 255 characters, so typing or pasting stops
** there with a beep instead of letting the commit cut the value silently.
** A real column's value editor takes a number written out in full: the
** commit hands the parser a shorter text of the same value, so a cut
** never turns it into another number.
*/
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "data_types.h"
#include "app_shell.h"
#include "cell_editors_internal.h"
#include "cmdo_dialogs.h"
#include "datasheet/datasheet_classes.h"
#include "datasheet_editing.h"
#include "datasheet_naming.h"
#include "datasheet_window.h"
#include "finger.h"
#include "message_texts.h"
#include "hints.h"
#include "layer_hooks.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_protocols.h"
#include "om_selections.h"
#include "om_transactions.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/clock.h"
#include "platform/textedit/textedit.h"
#include "value_text.h"
#include "variables.h"
#include "window_transactions.h"
#include "datasheet/cell_editors_parts.h"

namespace nbcelled {

// The map is built on the first call. A std::map keeps its nodes in place, so a pointer to one
// editor's state outlives the adding or erasing of other editors and dies only when its own entry
// is erased.
static std::map<ObjectID, EditorState>& Editors() {
  static std::map<ObjectID, EditorState> editors;
  return editors;
}

// Returns null for an object with no entry, which covers a selection that is no editor as well as
// an editor already disposed. Sending a message can run code that disposes the editor, so callers
// look the state up again afterwards instead of keeping the old pointer.
EditorState* StateOf(ObjectID editor) {
  auto it = Editors().find(editor);
  return it == Editors().end() ? nullptr : &it->second;
}

// Copies the characters out of the record's handle, so the result stays valid when the handle's
// block moves or the record is changed later. A missing record or text handle gives an empty
// string.
std::string TextOf(TEHandle te) {
  if (te == nullptr || (**te).hText == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(*(**te).hText), size_t(std::max<SInt16>(0, (**te).teLength)));
}

void SetText(TEHandle te, const unsigned char* bytes, SInt32 length) { TESetText(bytes, length, te); }

// Gives an all-zero range when the selection has none or its handle is too short for one. That
// result cannot be told from a real answer, so code that must know the difference asks HasRange
// first.
CellRange FirstRange(ObjectID selection) {
  SInt32 n = 0;
  Handle h = nullptr;
  if (SelectionGetRanges(selection, &n, &h) != kOMDone || h == nullptr || n < 1 ||
      GetHandleSize(h) < Size(sizeof(CellRange)))
    return CellRange{};
  return *reinterpret_cast<const CellRange*>(*h);
}

bool HasRange(ObjectID selection) {
  SInt32 n = 0;
  Handle h = nullptr;
  return SelectionGetRanges(selection, &n, &h) == kOMDone && n > 0;
}

ObjectID OwnerOf(ObjectID selection) {
  SelectionOwnerMessage m{};
  m.header.target = selection;
  m.header.code = kSelectionGetOwner;
  return OMSendMessage(&m.header) == kOMDone ? m.owner : 0;
}

/* The one variable the editor covers (2379), 0 when not exactly one. */
ObjectID CoveredVariable(ObjectID selection, bool expandCompacts) {
  DSelVariablesMessage m{};
  m.header.target = selection;
  m.header.code = kDSelVariables;
  m.expandCompacts = expandCompacts ? 1 : 0;
  ObjectID v = 0;
  if (OMSendMessage(&m.header) == kOMDone && m.ids != nullptr) {
    // The number of variables decides the answer, so a selection over two variables gives 0 and
    // not the first of them. The id list is released here in either case.
    if (m.count == 1 && GetHandleSize(m.ids) >= Size(sizeof(ObjectID))) v = *reinterpret_cast<ObjectID*>(*m.ids);
    DisposeHandle(m.ids);
  }
  return v;
}

void Name(SInt16 item, Str255 out) { GetIndString(out, kCommandNames, item); }

OMStatus Send(ObjectID target, OMMessage* m, SInt32 code) {
  m->target = target;
  m->code = code;
  return OMSendMessage(m);
}

// Null stands for no owner, no window or a window without a port. Whoever gets a window from here
// may therefore use its port without testing it again.
DataSetWindow* WindowOf(ObjectID editor) {
  const ObjectID dataSet = OwnerOf(editor);
  DataSetWindow* w = dataSet == 0 ? nullptr : FindDataSetWindow(dataSet);
  return w != nullptr && w->port != nullptr ? w : nullptr;
}

static bool WindowActive(const DataSetWindow* w) { return reinterpret_cast<WindowPeek>(w->port)->hilited != 0; }

// The question goes to the editor object itself, so the class that knows the cell answers it. When
// nobody answers, the rectangle is empty and clips to nothing.
static Rect CellRect(ObjectID editor) {
  RectMessage r{};
  return Send(editor, &r.header, kEditorCellRect) == kOMDone ? r.rect : Rect{0, 0, 0, 0};
}

/* The visible part of the editor: its cell inside its pane. */
Rect EditorClip(ObjectID editor, DataSetWindow* w) {
  const EditorState* e = StateOf(editor);
  Rect out{0, 0, 0, 0};
  // Panes are numbered from 1 to 4 while the array starts at 0, and pane 0 means that no pane
  // shows the cell. An empty result tells the drawing code to draw nothing.
  if (w == nullptr || e == nullptr || e->pane < 1 || e->pane > 4) return out;
  const SInt16 pane = e->pane;
  const Rect cell = CellRect(editor);
  if (!SectRect(&cell, &w->g.panes[pane - 1].pane, &out)) out = Rect{0, 0, 0, 0};
  return out;
}

/* 1903: the text over the cell, or the black of an empty current cell. */
static void PlaceText(ObjectID editor, EditorState* e);

static void DrawEditor(ObjectID editor) {
  EditorState* e = StateOf(editor);
  DataSetWindow* w = WindowOf(editor);
  // While the editor is suspended it must not draw: RedrawWithoutEditor sets that flag so that the
  // sheet paints the cell's value in this place.
  if (e == nullptr || e->te == nullptr || e->suspended || w == nullptr) return;
  /* The cell may have moved since the record was placed (a scroll, a new
     width or font). */
  PlaceText(editor, e);
  if ((e = StateOf(editor)) == nullptr || e->te == nullptr) return;
  const Rect clip = EditorClip(editor, w);
  if (EmptyRect(&clip)) return;
  EditorPort scope(w, clip);
  if ((e = StateOf(editor)) == nullptr) return;
  // An editor without text shows its cell as a solid black area. Otherwise the view is erased
  // first, because TEUpdate draws characters without clearing what was there before.
  if (e->noText == 0) {
    const Rect view = (**e->te).viewRect;
    EraseRect(&view);
    TEUpdate(&view, e->te);
    if (WindowActive(w)) TEActivate(e->te);
  } else {
    PenNormal();
    PaintRect(&clip);
  }
}

/* The pane that shows the cell (a header cell: a pane with the header). */
static SInt16 PaneShowing(const DataSetWindow* w, SInt32 column, SInt32 row) {
  // The lowest-numbered pane that qualifies wins, and 0 means none does. Row 0 is the header cell,
  // which lies in no row range, so the pane's first shown row stands in for it and the test comes
  // down to whether the column is visible there.
  for (SInt16 pane = 1; pane <= 4; ++pane) {
    const SheetPane& p = w->g.panes[pane - 1];
    if (!p.shown) continue;
    const SheetRange& rows = w->g.ranges[PaneRowRange(pane) - 1];
    if (row == 0 ? (p.hasColumnHeader && PaneCanShowCell(w->g, pane, column, rows.firstShown))
                 : PaneCanShowCell(w->g, pane, column, row)) {
      return pane;
    }
  }
  return 0;
}

/* 2392: the text record over the cell. */
static void PlaceText(ObjectID editor, EditorState* e) {
  DataSetWindow* w = WindowOf(editor);
  if (w != nullptr && e != nullptr) {
    RelayoutDataSetWindow(w);
    // A pane that is still valid and shown is kept, so a cell visible in two panes stays in the
    // one already used. Only a missing or hidden pane leads to a new search, and that search can
    // give 0, which leaves the editor undrawn.
    if ((e->pane < 1 || e->pane > 4 || !w->g.panes[e->pane - 1].shown) && HasRange(editor)) {
      const CellRange r = FirstRange(editor);
      const SInt16 pane = PaneShowing(w, r.left, r.top);
      if ((e = StateOf(editor)) == nullptr) return;
      e->pane = pane;
      if (pane != 0) w->g.activePane = pane;
    }
  }
  RectMessage r{};
  // Without a rectangle for the cell the record is parked offscreen, where neither a click nor a
  // cursor test can hit it.
  if (Send(editor, &r.header, kEditorCellRect) != kOMDone) r.rect = kOffscreen;
  e = StateOf(editor);
  if (e == nullptr || e->te == nullptr) return;
  if (w != nullptr) (**e->te).inPort = w->port;
  (**e->te).viewRect = r.rect;
  (**e->te).destRect = r.rect;
  // The inset applies here to left-aligned text (alignment 0) only. It moves the destination
  // rectangle and not the view, so the erased area still covers the whole cell.
  if ((**e->te).just == 0) (**e->te).destRect.left += kTextInset;
}

/* The sheet's font and size on the port and in the record. */
static void UseFont(TEHandle te, SInt16 font, SInt16 size) {
  // GetFontInfo measures the font of the current port, so the caller must have set the sheet's
  // port before. An ascent of 9, a descent of 2 and a leading of 1 give a line height of 12.
  TextFont(font);
  TextSize(size);
  FontInfo f;
  GetFontInfo(&f);
  (**te).txFont = font;
  (**te).txSize = size;
  (**te).lineHeight = SInt16(f.ascent + f.descent + f.leading);
  (**te).fontAscent = f.ascent;
}

/* The cell's text (2351) into the record; the no-text and dirty flags. */
void LoadText(ObjectID editor, EditorState* e) {
  TextMessage t{};
  // A cell that cannot give its text is treated as an empty one with alignment 0, so the record
  // never keeps the text of the cell edited before.
  if (Send(editor, &t.header, kEditorGetText) != kOMDone) {
    t.text[0] = 0;
    t.justification = 0;
  }
  e = StateOf(editor);
  if (e == nullptr || e->te == nullptr) return;
  // Loading makes the record agree with the stored value, so the dirty flag is cleared and a
  // following Commit has nothing to do. The undo state is left alone, because UndoTyping loads the
  // text as part of its own step and sets the state afterwards.
  e->noText = t.text[0] == 0 ? 1 : 0;
  e->dirty = 0;
  if (t.text[0] == 0) {
    SetText(e->te, t.text + 1, 0);
    // An alignment of 2 in the answer means no choice, and the record then keeps the alignment it
    // has.
    if (t.justification != 2) TESetAlignment(t.justification, e->te);
    DrawEditor(editor);
    return;
  }
  DataSetWindow* w = WindowOf(editor);
  const Rect clip = EditorClip(editor, w);
  // The scope comes before UseFont because the font is set and measured on the current port. The
  // state is looked up again after it, since finding the window and the clip sent messages.
  EditorPort scope(w, clip);
  if ((e = StateOf(editor)) == nullptr) return;
  TEHandle te = e->te;
  if (w != nullptr) {
    SInt16 font = w->font, size = w->size;
    (void)GetDataSetFontNSize(OwnerOf(editor), &font, &size);
    UseFont(te, font, size);
  }
  if (t.justification != 2) TESetAlignment(t.justification, te);
  (**te).destRect = (**te).viewRect;
  /* Right-aligned text keeps its inset on the right. */
  if ((**te).just == teFlushRight) {
    (**te).destRect.right -= kTextInset;
  } else {
    (**te).destRect.left += kTextInset;
  }
  SetText(te, t.text + 1, t.text[0]);
  // The whole text is selected, so the first key typed replaces the old value. TextEdit limits the
  // large end position to the length of the text.
  TESetSelect(0, 32765, te);
  if (w != nullptr && !EmptyRect(&clip)) {
    if (WindowActive(w)) TEActivate(te);
    const Rect view = (**te).viewRect;
    EraseRect(&view);
    TEUpdate(&view, te);
  }
}

// The undo states are 0 for nothing to offer, 1 and 3 for typing that can be undone, and 2 for
// typing that was undone and can be redone. Typing again on clean text after an undo turns 2 into
// 3, so the menu offers Undo for the new text and no longer Redo of the old.
static void MarkDirty(EditorState* e) {
  if (e->dirty == 0 && e->undoState == 2) e->undoState = 3;
  e->dirty = 1;
}

/* The longest number a real column's value editor takes as typed. */
constexpr SInt32 kLongestTypedNumber = 32000;

static bool IsRealType(UInt32 type) { return type == kExtendedType || type == kDoubleType || type == kSingleType; }

/* The real type of the value editor's column, 0 for any other editor or column. */
static UInt32 RealColumnType(ObjectID editor) {
  // Any editor other than the value editor, the column-name editor included, gets 0 here and with
  // it the shorter limit of a committed text.
  if (!OMIsMemberOf(editor, kTEditDataCellClass)) return 0;
  const ObjectID variable = CoveredVariable(editor, true);
  if (variable == 0) return 0;
  VariableAttributes attributes{};
  qimGetVariableAttributes(variable, &attributes);
  return IsRealType(attributes.dataType) ? attributes.dataType : 0;
}

/* Characters that may still go in before the committed limit. */
static SInt32 Room(ObjectID editor, TEHandle te) {
  // Selected characters count as free because the new text replaces them. With 255 characters in
  // the record and 10 of them selected, the room is 255 - (255 - 10) = 10. The result can be
  // negative when the text is already over the limit.
  const SInt32 selected = (**te).selEnd - (**te).selStart;
  const SInt32 limit = RealColumnType(editor) != 0 ? kLongestTypedNumber : kMaxText;
  return limit - ((**te).teLength - selected);
}

/* A number longer than the parser's 255 characters as a shorter text of
   the same value. One the type cannot hold, or a text that is no number,
   becomes a text the parser refuses for that same reason. */
static void ShortenTypedNumber(ObjectID editor, std::string* text) {
  constexpr UInt8 kEllipsis = 0xC9; /* in the program's character set */
  Str255 shorter;
  // Callers come here only with a text longer than the limit. The result of the read chooses
  // between three outcomes: a shorter equal number, a number too large for any real type, and a
  // text that must fail to parse.
  const SInt16 read = ShortenRealText(reinterpret_cast<const UInt8*>(text->data()), text->size(),
                                      RealColumnType(editor), shorter);
  if (read == kValueRead) {
    text->assign(reinterpret_cast<const char*>(shorter + 1), shorter[0]);
  } else if (read == kNumberTooLarge) {
    /* Past the largest value of every real type. */
    *text = "1E999999";
  } else {
    // Cutting alone could turn a faulty text into a valid number. A text of 300 characters
    // therefore keeps its first 254 and gets the ellipsis as character 255, which no number
    // contains.
    text->resize(size_t(kMaxText));
    text->back() = char(kEllipsis);
  }
}

OMStatus Commit(ObjectID editor) {
  EditorState* e = StateOf(editor);
  // Having nothing to store counts as success, because the callers that leave the cell go on only
  // after kOMDone. An unchanged text is thus never parsed or written back.
  if (e == nullptr || e->te == nullptr || e->noText || !e->dirty) return kOMDone;
  const ObjectID variable = CoveredVariable(editor, false);
  if (variable == 0) return kNotApplicable;
  std::string text = TextOf(e->te);
  // For a variable of category 0 the blanks at both ends are dropped, so "  12 " is parsed as "12"
  // and a text of blanks alone becomes empty. Other categories keep their blanks as part of the
  // value. Trimming comes before the length test, so outer blanks do not use up the limit.
  if (GetVariableCategory(variable) == 0) {
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  }
  if (text.size() > size_t(kMaxText)) {
    if (RealColumnType(editor) != 0) {
      ShortenTypedNumber(editor, &text);
    } else {
      text.resize(size_t(kMaxText));
    }
  }
  Str255 typed;
  // The length has to fit in one byte, which the shortening above ensures; the copy below relies
  // on it as well, since the buffer holds 255 characters after its length byte.
  typed[0] = UInt8(text.size());
  std::memcpy(typed + 1, text.data(), text.size());
  TextMessage name{};
  if (Send(editor, &name.header, kEditorTransactionName) != kOMDone) name.text[0] = 0;
  Finger value;
  ClearFinger(&value);
  UInt8 done = 0;
  ParseMessage parse{};
  parse.text = typed;
  parse.value = &value;
  parse.done = &done;
  // Parsing comes before any transaction is opened, so a refused entry leaves the data set and its
  // undo step untouched. The record stays dirty and keeps the typed text, which the user can then
  // correct or give up.
  OMStatus status = Send(editor, &parse.header, kEditorParse);
  if (status != kOMDone) return status;
  const ObjectID dataSet = OwnerOf(editor);
  bool begun = false;
  // When a transaction is already open the store becomes part of it, and whoever opened it ends it
  // or takes it back. Only a transaction begun here is ended or undone here.
  if (OMReturnTopTransaction() == 0) {
    status = BeginWindowTransaction(dataSet, name.text);
    if (status != kOMDone) return status;
    begun = true;
  }
  StoreMessage store{};
  store.text = typed;
  store.value = &value;
  status = Send(editor, &store.header, kEditorStore);
  if (status == kOMDone) {
    const CellRange r = FirstRange(editor);
    (void)InvalidateRowsAndColumns(dataSet, &r, false);
  }
  if (status != kOMDone) {
    if (begun) {
      UndoWindowTransaction(dataSet);
      ForgetWindowUndo(dataSet);
    }
    return status;
  }
  if (begun) (void)EndWindowTransaction(dataSet);
  // The store can have run code that removed the editor, hence the new lookup. Clearing the made
  // column matters: it now holds a stored value, and a later cancel must not take it away.
  if ((e = StateOf(editor)) != nullptr) {
    e->undoState = 0;
    e->dirty = 0;
    e->madeColumn = 0;
  }
  return kOMDone;
}

/* The column the editor's typing made out of the input column, taken back
   when nothing typed into it was ever stored (the entry was refused and
   given up, or given up at once): the input column gets its attributes
   back, as they were before the first key. */
static void TakeBackMadeColumn(ObjectID editor) {
  EditorState* e = StateOf(editor);
  if (e == nullptr || e->madeColumn == 0) return;
  ObjectID made = e->madeColumn;
  // The mark is cleared before anything can fail, so the column is taken back at most once
  // whichever way this function is left.
  e->madeColumn = 0;
  const ObjectID dataSet = OwnerOf(editor);
  if (dataSet == 0 || !OMValidObjectID(made)) return;
  const SInt32 column = GetColumnIndexFromId(dataSet, made);
  const SInt32 columns = GetDataSetColumnCount(dataSet);
  // The input column is the last one of the data set. If the made column is itself the last, or is
  // no longer in the data set, there is nothing to hand back and the function stops.
  const ObjectID input = columns > 0 ? GetDataSetColumnVariable(dataSet, columns) : 0;
  if (column < 1 || input == 0 || input == made) return;
  if (BeginNonUndoableWindowTransaction(dataSet) != kOMDone) return;
  VariableAttributes a{};
  qimGetVariableAttributes(made, &a);
  // The attributes are copied while the made column is still in the data set, and the column is
  // pulled out only if the copy worked. After a failure the column object is not disposed, since
  // the data set may still refer to it.
  OMStatus status = qimSetVariableAttributes(input, &a);
  if (status == kOMDone) status = YankVariablesFromDataSet(dataSet, column, column, 1);
  (void)EndWindowTransaction(dataSet);
  if (status != kOMDone) return;
  OMDisposeObject(&made);
  RedrawHeaderPanes(dataSet);
  // The redraw reaches to the old column count, because the columns to the right move one place
  // left. With column 3 taken out of 4, columns 3 and 4 are redrawn: the input column's new place
  // and the one it left. Row 0 takes in the header.
  const CellRange all{0, column, GetDataSetRowCount(dataSet), columns};
  (void)InvalidateRowsAndColumns(dataSet, &all, false);
}

/* Typing (1912) once the subclass made the record shown. */
OMStatus Typing(OMMessage* m) {
  const KeyMessage& k = OMArgs<KeyMessage>(m);
  if (k.command) return kOMDone;
  EditorState* e = StateOf(m->target);
  if (e == nullptr || e->te == nullptr) return kNotApplicable;
  DataSetWindow* w = WindowOf(m->target);
  if (w != nullptr && e->pane >= 1 && e->pane <= 4) {
    const CellRange r = FirstRange(m->target);
    // The cell is scrolled into its pane before the key is handled, so the user sees what is
    // typed. The record is then placed and drawn anew, as the scroll may have moved the cell.
    ScrollPaneToCell(w, e->pane, r.left, r.top);
    PlaceText(m->target, StateOf(m->target));
    DrawEditor(m->target);
    if ((e = StateOf(m->target)) == nullptr || e->te == nullptr) return kNotApplicable;
  }
  const bool wasClean = e->dirty == 0;
  if (e->noText) return kOMDone;
  // The test for editing comes before the key reaches the record, so a locked cell keeps its text
  // and is not marked dirty.
  if (!SelectionCanEdit(m->target)) {
    /* The hint says why: a column an analysis computes keeps its name
       even in a data set that is not locked. */
    const ObjectID covered = OMIsMemberOf(m->target, kTColumnNameEditClass) ? CoveredVariable(m->target, false) : 0;
    const bool analysis = covered != 0 && GetVariablesCalcState(covered) == kCalcFromSource;
    Str255 text;
    GetIndString(text, kSheetComplaints, analysis ? kAnalysisColumnItem : kLockedItem);
    DisplayAlertHint(text[0], text + 1);
    return kRefused;
  }
  {
    // The inner block ends the port scope before the change is announced below, so the code that
    // hears of it runs with the port already restored.
    EditorPort scope(w, EditorClip(m->target, w));
    e = StateOf(m->target);
    TEHandle te = e->te;
    const SInt16 c = k.character;
    // Both delete keys pass without the test for room, because they only shorten the text; a full
    // record can still be corrected. A refused character returns before MarkDirty, so it changes
    // neither the text nor the undo state.
    if (c == kForwardDelete) {
      TextDeleteForward(te);
    } else if (c != kBackspace && Room(m->target, te) < 1) {
      /* A longer text could not be committed whole. */
      SysBeep(1);
      return kOMDone;
    } else {
      TEKey(c, te);
    }
  }
  (void)OMImChanging(m->target, kSelectionChange);
  if ((e = StateOf(m->target)) == nullptr) return kOMDone;
  MarkDirty(e);
  // The Edit menu is brought up to date on the first change only. Further keys in the same text
  // leave the Undo Typing item as it is.
  if (wasClean) {
    OMMessage menus{};
    (void)Send(m->target, &menus, kEditorMenus);
  }
  return kOMDone;
}

static OMStatus CopyText(ObjectID editor, ObjectID clipboard) {
  EditorState* e = StateOf(editor);
  if (e == nullptr || e->te == nullptr) return kNotApplicable;
  const SInt16 from = (**e->te).selStart, to = (**e->te).selEnd;
  // A bare caret has nothing to copy. The refusal also stops Cut, which deletes the text only
  // after this function has succeeded.
  if (to <= from) return kNotApplicable;
  const std::string text = TextOf(e->te).substr(size_t(from), size_t(to - from));
  Handle h = NewHandle(Size(text.size()));
  if (h == nullptr) return kOMNoMemory;
  if (!text.empty()) std::memcpy(*h, text.data(), text.size());
  const OSErr status = PutClipboardText(clipboard, SInt32(text.size()), h, nullptr);
  // Once the clipboard has taken the handle it must not be released here. Only a refused handle is
  // still ours to dispose.
  if (status != noErr) DisposeHandle(h);
  return status;
}

// Removes the selected characters from the record only; the data set learns of it at the next
// Commit.
static OMStatus ClearText(ObjectID editor) {
  EditorState* e = StateOf(editor);
  if (e == nullptr || e->te == nullptr) return kNotApplicable;
  TEDelete(e->te);
  MarkDirty(e);
  return kOMDone;
}

static OMStatus PasteText(ObjectID editor, ObjectID clipboard) {
  EditorState* e = StateOf(editor);
  if (e == nullptr || e->te == nullptr) return kNotApplicable;
  Handle text = nullptr;
  Boolean copied = kFalse;
  const OMStatus status = GetClipboardDataAs(clipboard, kClipboardTextFormat, &text, &copied);
  if (status != kOMDone || text == nullptr) return status != kOMDone ? status : OMStatus(kNotApplicable);
  std::string s(reinterpret_cast<const char*>(*text), size_t(GetHandleSize(text)));
  // The flag tells whether the handle was made for this call. If not, it belongs to the clipboard
  // and has to stay, which is why the text was copied into the string first.
  if (copied) DisposeHandle(text);
  // A cell takes only the first field of the first line: pasting "12", a tab and "34" puts in
  // "12".
  s = s.substr(0, s.find_first_of("\r\t"));
  e = StateOf(editor);
  // The room is measured before the selection is deleted and already counts it as free. With 250
  // characters, none selected and a limit of 255, a paste of 10 characters puts in 5 and beeps.
  const SInt32 room = std::max<SInt32>(0, Room(editor, e->te));
  if (SInt32(s.size()) > room) {
    s.resize(size_t(room));
    SysBeep(1);
  }
  // TEInsert puts its text in front of the selection and does not replace it, so the selected text
  // has to be deleted first.
  TEDelete(e->te);
  TEInsert(s.data(), SInt32(s.size()), e->te);
  MarkDirty(e);
  return kOMDone;
}

static OMStatus UndoTyping(ObjectID editor) {
  EditorState* e = StateOf(editor);
  if (e == nullptr || e->te == nullptr) return kNotApplicable;
  if (e->undoState == 1 || e->undoState == 3) {
    // The typed text must be saved before LoadText overwrites the record. If "345" was typed over
    // "12", Undo saves "345", shows "12" and sets state 2; Redo brings "345" back, marks it dirty
    // and sets state 3.
    e->undoText = TextOf(e->te);
    LoadText(editor, e);
    if ((e = StateOf(editor)) != nullptr) e->undoState = 2;
    return kOMDone;
  }
  if (e->undoState == 2) {
    const std::string typed = e->undoText;
    SetText(e->te, reinterpret_cast<const unsigned char*>(typed.data()), SInt32(typed.size()));
    TESetSelect(0, 32765, e->te);
    // Undo over an empty cell left the record flagged as having no text. Redo has to lift that
    // flag, or the text would be drawn as a black cell and Commit would skip it.
    e->noText = 0;
    e->dirty = 1;
    e->undoState = 3;
    return kOMDone;
  }
  return kNothingToUndo;
}

// The header comes first because a message travels as a pointer to its header, from which the
// handler reaches the fields behind it.
struct ClickMessage {
  OMMessage header;
  const EventContext* event;
};

/* 2383: caret, shift extension, drags and double clicks in the text. */
static OMStatus ClickInText(ObjectID editor, const EventContext* event) {
  EditorState* e = StateOf(editor);
  if (e == nullptr || e->te == nullptr || event == nullptr) return kNotApplicable;
  DataSetWindow* w = WindowOf(editor);
  EditorPort scope(w, EditorClip(editor, w));
  if ((e = StateOf(editor)) == nullptr) return kNotApplicable;
  // TEClick follows the mouse until the button is released and expects a point in the coordinates
  // of the current port, so the port scope above has to stay open around it.
  TEClick(event->local, event->shift != 0 ? kTrue : kFalse, e->te);
  return kOMDone;
}

// Tests the record's view rectangle, so an editor parked offscreen contains no point of the
// window.
static bool PointInText(ObjectID editor, Point where) {
  const EditorState* e = StateOf(editor);
  return e != nullptr && e->te != nullptr && PtInRect(where, &(**e->te).viewRect);
}

/* 1904, 1905 and 1907: the caret and the selection of the text come and
   go with the window, and the caret blinks while it is active. */
static void TextActivity(ObjectID editor, SInt32 code) {
  const EditorState* e = StateOf(editor);
  DataSetWindow* w = WindowOf(editor);
  if (e == nullptr || e->te == nullptr || e->noText || w == nullptr) return;
  // Only the idle message depends on the window being active, which keeps the caret from blinking
  // in a window behind. Activation and deactivation pass through whatever the window's state.
  if (code == kSelectionIdle && !WindowActive(w)) return;
  EditorPort scope(w, EditorClip(editor, w));
  if ((e = StateOf(editor)) == nullptr) return;
  if (code == kSelectionActivate) {
    TEActivate(e->te);
  } else if (code == kSelectionDeactivate) {
    TEDeactivate(e->te);
  } else {
    TEIdle(e->te);
  }
}

/* 2400: the sheet's new font and size in the record. */
static OMStatus NewFont(ObjectID editor, SInt16 font, SInt16 size) {
  EditorState* e = StateOf(editor);
  if (e == nullptr || e->te == nullptr) return kNotApplicable;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  // UseFont sets and measures the font on the current port, so the record's own port is made
  // current and the caller's is restored at the end.
  if ((**e->te).inPort != nullptr) SetPort((**e->te).inPort);
  UseFont(e->te, font, size);
  PlaceText(editor, e);
  // TextEdit does not work out its line starts again when the fields of the record are changed
  // directly, so this must follow the new font and rectangles.
  if ((e = StateOf(editor)) != nullptr && e->te != nullptr) TECalText(e->te);
  SetPort(saved);
  return kOMDone;
}

/* 2355: the sheet draws the committed value where the editor was. */
static void RedrawWithoutEditor(ObjectID editor) {
  DataSetWindow* w = WindowOf(editor);
  EditorState* e = StateOf(editor);
  if (w == nullptr || e == nullptr) return;
  const Rect cell = CellRect(editor);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(w->port);
  InvalRect(&cell);
  // The flag is up only during this one update. Meanwhile DrawEditor returns at once and the
  // editor reports no covered cell, so the sheet draws the cell like any other.
  e->suspended = 1;
  UpdateWindowNowKeepPort(w->port);
  if ((e = StateOf(editor)) != nullptr) e->suspended = 0;
  SetPort(saved);
}

/* 2357: Undo Typing or Redo Typing in the Edit menu. */
static void TypingMenu(ObjectID editor) {
  const EditorState* e = StateOf(editor);
  if (e == nullptr || e->undoState == 0) return;
  MenuHandle edit = GetMenuHandle(kEditMenuID);
  if (edit == nullptr) return;
  Str255 text;
  // In state 2 the typing has been taken back and the item offers Redo; states 1 and 3 offer Undo.
  // In state 0 the function has already returned and leaves the menu item alone.
  GetIndString(text, kCommandNames, e->undoState == 2 ? kRedoTypingName : kUndoTypingName);
  SetMenuItemText(edit, kUndoItem, text);
  EnableItem(edit, kUndoItem);
  InvalMenuBar(kFalse);
}

/* 1906: the editor leaves the cell; the sheet redraws it. */
static OMStatus DropCell(OMMessage* m) {
  // A refused text keeps the editor on its cell: the selection is not emptied and the status goes
  // back to the caller.
  const OMStatus status = Commit(m->target);
  if (status != kOMDone) return status;
  (void)OMImChanging(m->target, kSelectionChange);
  DataSetWindow* w = WindowOf(m->target);
  // The rectangle is read while the selection still has its cell. Once the inherited handler has
  // emptied the selection, the area to redraw could no longer be found.
  const Rect cell = CellRect(m->target);
  if (EditorState* e = StateOf(m->target); e != nullptr && e->te != nullptr) {
    (**e->te).viewRect = kOffscreen;
    (**e->te).destRect = kOffscreen;
  }
  if (w != nullptr) {
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(w->port);
    InvalRect(&cell);
    SetPort(saved);
  }
  return OMInheritMessage(m);
}

/* Stored form: the flags block, then the text record's state. */
OMStatus Flatten(OMMessage* m) {
  const FlattenMessage& a = OMArgs<FlattenMessage>(m);
  const EditorState* e = StateOf(m->target);
  if (e == nullptr || e->te == nullptr) return kNotApplicable;
  // The flags block holds the version in bytes 0 to 3, dirty in 4, no-text in 5, the pane in 6 and
  // 7 and suspended in 8. Unflatten reads the same offsets, so both must change together.
  UInt8 flags[kFlatBlockSize] = {};
  nble::PutU32(flags, kBlockVersion);
  flags[4] = e->dirty;
  flags[5] = e->noText;
  nble::PutU16(flags + 6, UInt16(e->pane));
  flags[8] = e->suspended;
  UInt8 state[kTextStateSize] = {};
  const TERec& t = **e->te;
  nble::PutU32(state, kBlockVersion);
  /* The stored text has a length byte: a longer number is kept as its
     shorter equal, which no reopening can cut into another. */
  std::string text = TextOf(e->te);
  if (text.size() > size_t(kMaxText)) {
    if (RealColumnType(m->target) != 0) {
      ShortenTypedNumber(m->target, &text);
    } else {
      text.resize(size_t(kMaxText));
    }
  }
  // The text has its length in byte 4 and its characters from byte 5. At 255 characters it ends
  // with byte 259, just before the numeric fields.
  state[4] = UInt8(text.size());
  std::memcpy(state + 5, text.data(), text.size());
  // Twelve 16-bit fields start at byte 260, so field i lies at 260 + 2 * i and the last one, the
  // font at i = 11, takes bytes 282 and 283. Unflatten picks them by the same index, so their
  // order is part of the stored form.
  const SInt16 fields[] = {t.destRect.top,  t.destRect.left,  t.destRect.bottom,  t.destRect.right,
                           t.viewRect.top,  t.viewRect.left,  t.viewRect.bottom,  t.viewRect.right,
                           t.selStart,      t.selEnd,         t.just,             t.txFont};
  for (size_t i = 0; i < 12; ++i) nble::PutU16(state + 260 + 2 * i, UInt16(fields[i]));
  if (a.fontTable != nullptr) FlattenFont(a.fontTable, t.txFont);
  state[284] = UInt8(t.txFace);
  nble::PutU16(state + 286, UInt16(t.txMode));
  nble::PutU16(state + 288, UInt16(t.txSize));
  nble::PutU16(state + 290, UInt16(t.lineHeight));
  nble::PutU16(state + 292, UInt16(t.fontAscent));
  // The two blocks go out before the inherited data, and Unflatten reads them in that order.
  OMStatus status = DataStreamWrite(a.stream, flags, sizeof flags);
  if (status == kOMDone) status = DataStreamWrite(a.stream, state, sizeof state);
  return status == kOMDone ? OMInheritMessage(m) : status;
}

OMStatus Unflatten(OMMessage* m) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  UInt8 flags[kFlatBlockSize], state[kTextStateSize];
  OMStatus status = DataStreamRead(a.stream, flags, sizeof flags);
  // The version is tested before the next block is read, so an unknown form stops the reading
  // before the object or its record is set up.
  if (status == kOMDone && nble::GetU32(flags) != kBlockVersion) status = kBadVersion;
  if (status == kOMDone) status = DataStreamRead(a.stream, state, sizeof state);
  if (status == kOMDone && nble::GetU32(state) != kBlockVersion) status = kBadVersion;
  if (status != kOMDone) return status;
  status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  const Rect offscreen{-32000, -32000, -31999, -31999};
  TEHandle te = TENew(&offscreen, &offscreen);
  if (te == nullptr) return kOMNoMemory;
  EditorState& e = Editors()[m->target];
  // An entry may already exist for this object, and its record is disposed before the state is
  // reset. The undo step and the made column are not part of the stored form and start empty.
  if (e.te != nullptr) TEDispose(e.te);
  e = EditorState{};
  e.te = te;
  e.dirty = flags[4] != 0;
  e.noText = flags[5] != 0;
  e.pane = SInt16(nble::GetU16(flags + 6));
  e.suspended = flags[8] != 0;
  const UInt8 length = std::min<UInt8>(state[4], kMaxText);
  SetText(te, state + 5, length);
  auto at = [&](size_t i) { return SInt16(nble::GetU16(state + 260 + 2 * i)); };
  (**te).destRect = Rect{at(0), at(1), at(2), at(3)};
  (**te).viewRect = Rect{at(4), at(5), at(6), at(7)};
  // The selection is set after the text, because setting the text moves the insertion point to its
  // end.
  TESetSelect(at(8), at(9), te);
  (**te).just = at(10);
  (**te).txFont = a.fontTable != nullptr ? UnflattenFont(a.fontTable, at(11)) : at(11);
  (**te).txFace = state[284];
  (**te).txMode = SInt16(nble::GetU16(state + 286));
  (**te).txSize = SInt16(nble::GetU16(state + 288));
  return kOMDone;
}

OMStatus Create(OMMessage* m) {
  const Rect offscreen{-32000, -32000, -31999, -31999};
  // The text record is allocated first, so running out of memory is noticed before the inherited
  // creation has done anything.
  TEHandle te = TENew(&offscreen, &offscreen);
  if (te == nullptr) return kOMNoMemory;
  (**te).crOnly = -1;
  // With crOnly negative TextEdit starts a new line only at a return character, so a long value
  // stays on one line. Automatic scrolling is switched on because such a line can be wider than
  // the cell.
  TEAutoView(kTrue, te);
  const OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) {
    // The record is not in the map yet at this point, so Dispose would not find it and it has to
    // be released here.
    TEDispose(te);
    return status;
  }
  EditorState& e = Editors()[m->target];
  if (e.te != nullptr) TEDispose(e.te);
  e = EditorState{};
  e.te = te;
  return kOMDone;
}

// Releases the text record together with the map entry. A second call, or one for an object
// without an entry, does nothing.
void Dispose(ObjectID editor) {
  auto it = Editors().find(editor);
  if (it == Editors().end()) return;
  if (it->second.te != nullptr) TEDispose(it->second.te);
  Editors().erase(it);
}

/* Commit, then the cell the move names becomes the edited one (2401 steps
   from the edited cell, 2403 names it). */
OMStatus Move(OMMessage* m) {
  OMStatus status = Commit(m->target);
  if (status != kOMDone) return status;
  // The old cell is redrawn while the editor still covers it, since its rectangle comes from the
  // current selection.
  RedrawWithoutEditor(m->target);
  CellMessage& a = OMArgs<CellMessage>(m);
  const SInt32 code = m->code;
  if (code == kSelMove) {
    // A step is turned into the cell it leads to: from column 3, row 7, a step of one column and
    // no rows gives column 4, row 7. The inherited handler is then asked to select that cell, and
    // the message gets its own code back afterwards.
    const CellRange r = FirstRange(m->target);
    a.column += r.left;
    a.row += r.top;
    m->code = kDSelSelectCell;
  }
  status = OMInheritMessage(m);
  m->code = code;
  EditorState* e = StateOf(m->target);
  if (status != kOMDone || e == nullptr) return status;
  e->undoState = 0;
  // Placing comes before loading, because LoadText derives the destination rectangle from the view
  // rectangle set here.
  PlaceText(m->target, e);
  LoadText(m->target, StateOf(m->target));
  return kOMDone;
}

}  // namespace nbcelled

using namespace nbcelled;

// False means that the selection is no editor with a text record, so the caller can tell that no
// text was selected.
bool EditorSelectAllText(ObjectID selection) {
  EditorState* e = StateOf(selection);
  if (e == nullptr || e->te == nullptr) return false;
  DataSetWindow* w = WindowOf(selection);
  EditorPort scope(w, EditorClip(selection, w));
  if ((e = StateOf(selection)) == nullptr || e->te == nullptr) return false;
  TESetSelect(0, (**e->te).teLength, e->te);
  return true;
}

bool EditorCancel(ObjectID editor) {
  if (!OMIsMemberOf(editor, kTEditCellClass)) return false;
  EditorState* e = StateOf(editor);
  // False also covers an unchanged text: there was nothing to give up, and the caller may use the
  // key for something else.
  if (e == nullptr || e->te == nullptr || !e->dirty) return false;
  (void)OMImChanging(editor, kSelectionChange);
  // The made column goes first, so that the text loaded next is that of the cell as it stands
  // after the columns have moved back.
  TakeBackMadeColumn(editor);
  if ((e = StateOf(editor)) == nullptr || e->te == nullptr) return false;
  LoadText(editor, e);
  if ((e = StateOf(editor)) != nullptr) {
    // The given-up text is forgotten along with the undo state, so Redo Typing cannot bring it
    // back.
    e->undoState = 0;
    e->undoText.clear();
  }
  OMMessage menus{};
  (void)Send(editor, &menus, kEditorMenus);
  return true;
}

/* A column typed into being gives the input column's header and
   attributes to the new column and adds a new input column beside it: the
   top panes and the header strips show other columns from now on. */
void RedrawHeaderPanes(ObjectID dataSet) {
  DataSetWindow* w = FindDataSetWindow(dataSet);
  if (w == nullptr || w->port == nullptr) return;
  // The layout is renewed first, so the areas marked for redrawing are those of the panes as they
  // are now. InvalRect works on the current port, which is why the window's port is set around the
  // loop.
  RelayoutDataSetWindow(w);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(w->port);
  for (const SheetPane& p : w->g.panes) {
    if (!p.shown) continue;
    if (p.attributeRows) InvalRect(&p.pane);
    if (p.hasColumnHeader) InvalRect(&p.header);
  }
  SetPort(saved);
}

// May be called with any selection: one that is no cell editor has no pending text and counts as
// committed.
extern "C" OMStatus EditorCommit(ObjectID editor) {
  return OMIsMemberOf(editor, kTEditCellClass) ? Commit(editor) : kOMDone;
}

// The result says whether the key was used up here, and the status tells how that went. A failure
// to make or place the editor therefore still returns true, with the error in the status.
bool EditorTypeKey(ObjectID dataSet, SInt16 character, bool command, OMStatus* status, UInt32 when) {
  *status = kOMDone;
  // Control characters such as Tab (9) and Return (13) are left to the caller, with Backspace as
  // the exception.
  if (command || (character < 32 && character != kBackspace)) return false;
  ObjectID selection = GetDataSetSelection(dataSet);
  if (selection == 0) return false;
  if (!OMIsMemberOf(selection, kTEditCellClass)) {
    if (!SelectionIsOneCell(selection)) return false;
    const CellRange r = FirstRange(selection);
    // A range may have been dragged upwards, so the smaller of its two rows counts. Row 0 is the
    // header, where no value editor is opened.
    const SInt32 top = std::min(r.top, r.bottom);
    if (top < 1) return false;
    const CellRange cell{top, r.left, top, r.left};
    ObjectID editor = OMNewObject(kTEditDataCellClass, OMGetObjectDocument(dataSet));
    if (editor == 0) {
      *status = kOMNoMemory;
      return true;
    }
    // The pane is asked of the old selection before the editor replaces it.
    DSelCountMessage pane{};
    pane.header.target = selection;
    pane.header.code = kDSelGetPane;
    const SInt32 paneOf = OMSendMessage(&pane.header) == kOMDone ? pane.count : 0;
    *status = SetDataSetSelection(dataSet, editor);
    if (*status == kOMDone) {
      // The pane is set before the range is added, because adding the range already places and
      // loads the text, and PlaceText keeps a pane that is set and shown.
      DSelCountMessage set{};
      set.header.target = editor;
      set.header.code = kDSelSetPane;
      set.count = paneOf;
      (void)OMSendMessage(&set.header);
      *status = SelectionAddRange(editor, &cell);
    }
    if (*status != kOMDone) return true;
    selection = editor;
  }
  // The key that opened the editor is also its first input. The new editor's text is fully
  // selected by then, so the character replaces the old value.
  KeyMessage key{};
  key.header.target = selection;
  key.header.code = kSelectionKeyDown;
  key.character = UInt8(character);
  key.when = when != 0 ? when : TickCount();
  *status = OMSendMessage(&key.header);
  return true;
}

extern "C" OMStatus TEditCell(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMObjectAcknowledge: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return Create(m);
    case kOMUnflatten: return Unflatten(m);
    default: break;
  }
  // Messages that create the object were handled above because they set up its data. An object
  // without data has no editor state to work on, so the inherited handler answers.
  if (m->data == nullptr) return OMInheritMessage(m);
  EditorState* e = StateOf(m->target);
  switch (m->code) {
    // Cloning is refused: the text record lives in the map under this object's id, and a copy of
    // the object would have no entry there.
    case kOMClone: return kNotApplicable;
    case kOMDispose:
      Dispose(m->target);
      return OMInheritMessage(m);
    case kOMFlatten: return Flatten(m);
    case kSelectionEmpty: return DropCell(m);
    case kSelectionUpdateInputWindow: DrawEditor(m->target); return kOMDone;
    case kSelectionActivate:
    case kSelectionDeactivate: {
      const OMStatus status = OMInheritMessage(m);
      TextActivity(m->target, m->code);
      return status;
    }
    case kSelectionIdle: TextActivity(m->target, m->code); return kOMDone;
    case kSelectionAdjustCursor: {
      if (!PointInText(m->target, OMArgs<PointMessage>(m).where)) return kNotApplicable;
      CursHandle beam = GetCursor(kIBeamCursor);
      if (beam != nullptr && *beam != nullptr) SetCursor(*beam);
      return kOMDone;
    }
    case kDSelContainsPoint:
      OMArgs<PointMessage>(m).inside = PointInText(m->target, OMArgs<PointMessage>(m).where) ? 1 : 0;
      return kOMDone;
    case kDSelTrackClickGuarded: return ClickInText(m->target, OMArgs<ClickMessage>(m).event);
    case kDSelSetFont: return NewFont(m->target, OMArgs<DSFontMessage>(m).font, OMArgs<DSFontMessage>(m).size);
    case kSelectionKeyDown: return Typing(m);
    // These questions are for the subclasses, which know what the cell holds. The status returned
    // here makes the callers fall back on an offscreen place or an empty text, and makes Commit
    // stop at the parse.
    case kEditorCellRect:
    case kEditorGetText:
    case kEditorParse:
    case kEditorTransactionName:
    case kEditorStore: return kNotAnswered;
    case kEditorSuspend: RedrawWithoutEditor(m->target); return kOMDone;
    case kEditorUndo: return UndoTyping(m->target);
    case kEditorMenus: TypingMenu(m->target); return kOMDone;
    case kEditorCoveredCell: {
      CellMessage& a = OMArgs<CellMessage>(m);
      // Column 0 and row 0 stand for no covered cell, which is also the answer while the editor is
      // suspended or has no range.
      a.column = a.row = 0;
      if (e != nullptr && !e->suspended && HasRange(m->target)) {
        const CellRange r = FirstRange(m->target);
        a.column = r.left;
        a.row = r.top;
      }
      return kOMDone;
    }
    case kEditorReload:
      (void)OMImChanging(m->target, kSelectionChange);
      PlaceText(m->target, e);
      // The record follows its cell in any case, but the text is read again only when nothing was
      // typed, so a change elsewhere in the sheet does not wipe out an unfinished entry.
      if ((e = StateOf(m->target)) != nullptr && !e->dirty) LoadText(m->target, e);
      return kOMDone;
    case kDSelAddRange: {
      // An editor covers one cell, so a second range is refused. To edit another cell it has to be
      // moved, which commits the text first.
      if (HasRange(m->target)) return kNotApplicable;
      const OMStatus status = OMInheritMessage(m);
      if (status != kOMDone) return status;
      PlaceText(m->target, StateOf(m->target));
      LoadText(m->target, StateOf(m->target));
      return kOMDone;
    }
    case kDSelTakesKeys: OMArgs<DSelFlagMessage>(m).flag = 0; return kOMDone;
    case kDSelMayPaste:
    case kDSelMayDelete: {
      const OMStatus status = OMInheritMessage(m);
      e = StateOf(m->target);
      if (status == kOMDone && OMArgs<DSelFlagMessage>(m).flag != 0) {
        const bool shown = e != nullptr && e->te != nullptr && !e->noText;
        OMArgs<DSelFlagMessage>(m).flag = shown && (**e->te).selEnd > (**e->te).selStart ? 1 : 0;
      }
      return status;
    }
    case kDSelUpdatePlacement: PlaceText(m->target, e); return kOMDone;
    case kDSelSetPane:
      if (e != nullptr) e->pane = OMArgs<DSelCountMessage>(m).count != 0 ? SInt16(OMArgs<DSelCountMessage>(m).count) : 0;
      return kOMDone;
    case kSelCut: {
      // The text is deleted only after the clipboard has accepted it, so a failed copy loses
      // nothing.
      const OMStatus status = CopyText(m->target, OMArgs<ClipboardMessage>(m).clipboard);
      return status != kOMDone ? status : ClearText(m->target);
    }
    case kSelCopy: return CopyText(m->target, OMArgs<ClipboardMessage>(m).clipboard);
    case kSelPaste: return PasteText(m->target, OMArgs<ClipboardMessage>(m).clipboard);
    case kSelClear:
    case kSelDelete: return ClearText(m->target);
    case kSelMove:
    case kDSelSelectCell: return Move(m);
    case kDSelGetPane: OMArgs<DSelCountMessage>(m).count = e != nullptr ? e->pane : 0; return kOMDone;
    case kOMScriptMatch:
    case kOMScriptFurtherQuery:
    case kOMScriptFinalQuery: return kNotApplicable;
    default: return OMInheritMessage(m);
  }
}

