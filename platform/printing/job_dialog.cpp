/*
** The job dialog (see job_dialog.h), a movable modal window of the
** choosers' kind: the destination pop-up ("PDF file" first, then the
** printers), the copies field, All or From/to pages, Print and Cancel.
** The fields take digits only; Tab goes from field to field, typing in a
** page field chooses From. A confirmation the fields cannot stand (no
** copies, a first page after the last) beeps and selects the field at
** fault instead of printing something the user did not ask for.
*/
#include "platform/printing/job_dialog.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/choosers/chooser_texts.h"
#include "platform/choosers/modal_window.h"
#include "platform/controls/controls.h"
#include "platform/display/headless.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/text/macroman.h"
#include "platform/textedit/textedit.h"
#include "platform/windows/shown_texts.h"

namespace nbprint {

namespace {

constexpr SInt16 kTextsID = 32105;
// These are item numbers within the kTextsID texts, counted from 1, so the order here must match
// the order of the stored strings.
enum : SInt16 {
  kTitleText = 1,
  kPrintText,
  kCancelText,
  kDestinationText,
  kCopiesText,
  kPagesText,
  kAllText,
  kFromText,
  kToText,
  kPdfFileText,
};

constexpr SInt16 kMenuID = -32003;
constexpr Rect kDialogSize = {0, 0, 176, 330};
constexpr Rect kDestinationBox = {16, 100, 36, 318};
constexpr Rect kCopiesBox = {52, 104, 68, 144};
constexpr Rect kAllBox = {82, 100, 100, 200}, kFromBox = {106, 100, 124, 164};
constexpr Rect kFirstBox = {108, 168, 124, 212}, kLastBox = {108, 240, 124, 284};
constexpr Rect kPrintBox = {144, 238, 164, 318}, kCancelBox = {144, 148, 164, 228};
constexpr SInt16 kLabelLeft = 12, kToLeft = 220;
constexpr SInt16 kFieldFrame = 3;

constexpr char kReturn = 13, kEnter = 3, kEscape = 27, kTab = 9, kBackspace = 8, kForwardDelete = 127;
constexpr char kLeftArrow = 28, kDownArrow = 31;

// The values index kFieldBoxes, kFieldDigits and Dialog::fields alike, and their order is also the
// Tab order. A new field goes before kFieldCount and needs an entry in both tables.
enum Field { kCopiesField, kFirstField, kLastField, kFieldCount };
constexpr std::array<Rect, kFieldCount> kFieldBoxes = {kCopiesBox, kFirstBox, kLastBox};
/* At most 999 copies, and pages up to the last of a job of all pages. */
constexpr size_t kCopiesDigits = 3, kPageDigits = 4;
// These limits also keep the numbers small: at most 999 and 9999, so FieldNumber cannot overflow
// and the casts to SInt16 in RunJobDialog lose nothing.
constexpr std::array<size_t, kFieldCount> kFieldDigits = {kCopiesDigits, kPageDigits, kPageDigits};

struct Dialog {
  WindowPtr window = nullptr;
  ControlHandle destination = nullptr, all = nullptr, from = nullptr, print = nullptr, cancel = nullptr;
  std::array<TEHandle, kFieldCount> fields = {};
  // Exactly this field has the caret and takes the keys; change it through Activate so that
  // TextEdit's own active state stays in step.
  int active = kCopiesField;
  std::vector<std::string> items; /* the destinations shown, Mac Roman */
};

void Text(SInt16 index, Str255 out) { nbchoosers::ChooserText(kTextsID, index, out); }

// Builds the destination menu and hands it to the combo box through the title argument, which
// carries the menu handle here and not a string. Item numbers start at 1, so items[0] becomes menu
// item 1.
ControlHandle DestinationPopUp(WindowPtr w, const std::vector<std::string>& items, SInt16 current) {
  MenuHandle m = NewMenu(kMenuID, reinterpret_cast<ConstStr255Param>("\0"));
  if (m == nullptr) return nullptr;
  for (size_t i = 0; i < items.size(); ++i) {
    // AppendMenu reads characters such as ; ( and / as item commands, so a placeholder is appended
    // and the real name set afterwards, where it is taken literally.
    AppendMenu(m, reinterpret_cast<ConstStr255Param>("\1x"));
    Str255 t;
    t[0] = UInt8(std::min<size_t>(items[i].size(), 255));
    std::memcpy(t + 1, items[i].data(), t[0]);
    SetMenuItemText(m, SInt16(i + 1), t);
  }
  ControlHandle c = NewControl(w, &kDestinationBox, reinterpret_cast<ConstStr255Param>(m), true, current,
                               kComboDropDownList, 0, kComboBoxProc, 0);
  DisposeMenu(m);
  return c;
}

ControlHandle Button(WindowPtr w, const Rect& r, SInt16 text, SInt16 value, SInt16 proc) {
  Str255 title;
  Text(text, title);
  return NewControl(w, &r, title, true, value, 0, 1, proc, 0);
}

// The text handle has no terminating zero, so the length has to come from teLength.
std::string FieldText(TEHandle te) {
  Handle h = TEGetText(te);
  if (h == nullptr || *h == nullptr) return {};
  return std::string(*h, size_t((**te).teLength));
}

/* The field's number; 0 when it is empty. */
SInt32 FieldNumber(TEHandle te) {
  // No character is checked here: the sum holds only because Key lets nothing but digits into a
  // field. For example, "120" runs 1, 12, 120.
  SInt32 n = 0;
  for (char c : FieldText(te)) n = n * 10 + (c - '0');
  return n;
}

// Zero or less empties the field, the counterpart of FieldNumber reading an empty field as 0.
void SetField(TEHandle te, SInt32 n) {
  const std::string text = n > 0 ? std::to_string(n) : std::string();
  TESetText(text.data(), SInt32(text.size()), te);
}

std::string AsString(const Str255 t) { return std::string(reinterpret_cast<const char*>(t + 1), t[0]); }

// Draws one label with its baseline at v and notes the rectangle it covers, from ascent above to
// descent below. The noted items are numbered by their place in the list, so Label and
// NoteControls can add to the same list in turn.
void Label(SInt16 text, SInt16 h, SInt16 v, std::vector<PlatformShownText>* shown) {
  Str255 t;
  Text(text, t);
  MoveTo(h, v);
  DrawString(t);
  FontInfo info{};
  GetFontInfo(&info);
  const Rect box{SInt16(v - info.ascent), h, SInt16(v + info.descent), SInt16(h + StringWidth(t))};
  shown->push_back(PlatformShownText{SInt16(shown->size() + 1), box, AsString(t)});
}

/* The controls' titles and the destination shown, where they are drawn,
   for the tests that click in the real window. */
void NoteControls(const Dialog& d, std::vector<PlatformShownText>* shown) {
  for (ControlHandle c : {d.all, d.from, d.cancel, d.print}) {
    if (c == nullptr) continue;
    Str255 title;
    GetControlTitle(c, title);
    shown->push_back(PlatformShownText{SInt16(shown->size() + 1), (**c).contrlRect, AsString(title)});
  }
  if (d.destination == nullptr) return;
  // The selection counts from 1 while d.items counts from 0, hence the range check and the
  // subtraction.
  const SInt16 item = ASI_GetComboBoxSelect(d.destination);
  if (item >= 1 && size_t(item) <= d.items.size())
    shown->push_back(PlatformShownText{SInt16(shown->size() + 1), kDestinationBox, d.items[size_t(item) - 1]});
}

// Repaints the whole window, on first showing and on each update event. The noted texts are
// gathered anew each time and handed over in one list, labels first and then the controls.
void DrawAll(const Dialog& d) {
  SetPort(d.window);
  EraseRect(&d.window->portRect);
  std::vector<PlatformShownText> shown;
  Label(kDestinationText, kLabelLeft, SInt16(kDestinationBox.bottom - 6), &shown);
  Label(kCopiesText, kLabelLeft, SInt16(kCopiesBox.bottom - 4), &shown);
  Label(kPagesText, kLabelLeft, SInt16(kAllBox.bottom - 5), &shown);
  Label(kToText, kToLeft, SInt16(kLastBox.bottom - 4), &shown);
  NoteControls(d, &shown);
  PlatformNoteShownTexts(d.window, shown);
  for (int i = 0; i < kFieldCount; ++i) {
    Rect frame = kFieldBoxes[size_t(i)];
    // A negative inset widens the rectangle, so the frame stands 3 pixels outside the text: the
    // copies box from 104 to 144 across gets a frame from 101 to 147.
    InsetRect(&frame, -kFieldFrame, -kFieldFrame);
    FrameRect(&frame);
    TEUpdate(&kFieldBoxes[size_t(i)], d.fields[size_t(i)]);
  }
  DrawControls(d.window);
}

// Moves the caret to a field, switching the old one off first so that two fields are not active
// together. Asking for the field that is already active changes only the selection, and that only
// with selectAll.
void Activate(Dialog& d, int field, bool selectAll) {
  if (field != d.active) {
    TEDeactivate(d.fields[size_t(d.active)]);
    d.active = field;
    TEActivate(d.fields[size_t(field)]);
  }
  // TextEdit cuts the end of a selection back to the text's length, so 32767 selects everything.
  if (selectAll) TESetSelect(0, 32767, d.fields[size_t(field)]);
}

// Sets both buttons together, as the controls do not exclude each other by themselves. Fault and
// RunJobDialog read only the From button, so the pair must not disagree.
void ChoosePages(const Dialog& d, bool all) {
  SetControlValue(d.all, all ? 1 : 0);
  SetControlValue(d.from, all ? 0 : 1);
}

/* Where a confirmation stops: the field at fault, or -1 when all hold. */
int Fault(const Dialog& d) {
  // The checks run in the order the user sees the fields, and the first failure wins. With All
  // chosen the page fields are ignored, whatever they hold. An empty page field is allowed and
  // means an open end, but a typed 0 is not: From 5 with To empty passes, From 5 with To 3 stops
  // at the To field.
  if (FieldNumber(d.fields[kCopiesField]) < 1) return kCopiesField;
  if (GetControlValue(d.from) == 0) return -1;
  const SInt32 first = FieldNumber(d.fields[kFirstField]), last = FieldNumber(d.fields[kLastField]);
  if (FieldText(d.fields[kFirstField]).size() > 0 && first < 1) return kFirstField;
  if (FieldText(d.fields[kLastField]).size() > 0 && last < 1) return kLastField;
  if (first > 0 && last > 0 && first > last) return kLastField;
  return -1;
}

/* 1 confirmed, -1 cancelled, 0 going on. */
SInt16 Confirm(Dialog& d) {
  const int fault = Fault(d);
  if (fault < 0) return 1;
  SysBeep(1);
  // The field at fault is selected whole, so the next digit typed replaces the bad number.
  Activate(d, fault, true);
  return 0;
}

SInt16 Click(Dialog& d, const EventRecord& e, Point local) {
  // The text fields are not controls and FindControl would not report them, so they are tried
  // first.
  for (int i = 0; i < kFieldCount; ++i) {
    if (!PtInRect(local, &kFieldBoxes[size_t(i)])) continue;
    // The field is made active without selecting its text, because TEClick sets the selection from
    // the mouse, extending it when Shift is down.
    Activate(d, i, false);
    TEClick(local, (e.modifiers & shiftKey) != 0, d.fields[size_t(i)]);
    if (i != kCopiesField) ChoosePages(d, false);
    return 0;
  }
  ControlHandle c = nullptr;
  FindControl(local, d.window, &c);
  if (c == nullptr) return 0;
  if (c == d.destination) {
    ASI_GetComboBoxSelectAsControl(c);
    return 0;
  }
  // Letting go of the mouse outside the control takes the click back, and nothing changes.
  if (TrackControl(c, local, nullptr) == kControlNoPart) return 0;
  if (c == d.print) return Confirm(d);
  if (c == d.cancel) return -1;
  // Only the two radio buttons are left at this point; a new control needs its own test above.
  ChoosePages(d, c == d.all);
  return 0;
}

// Tells which keys may reach TextEdit: digits, the two deleting keys and the four arrows, whose
// codes run from 28 to 31.
bool Editing(char ch) {
  return (ch >= '0' && ch <= '9') || ch == kBackspace || ch == kForwardDelete || (ch >= kLeftArrow && ch <= kDownArrow);
}

SInt16 Key(Dialog& d, const EventRecord& e) {
  const char ch = char(e.message & charCodeMask);
  if (ch == kReturn || ch == kEnter) return Confirm(d);
  // Command-period cancels like Escape. It must be tested before the next line, which drops every
  // other Command key so that Command with a digit types nothing.
  if (ch == kEscape || (ch == '.' && (e.modifiers & cmdKey))) return -1;
  if (e.modifiers & cmdKey) return 0;
  if (ch == kTab) {
    // Going back is going forward by one less than the number of fields, which keeps the remainder
    // from turning negative: from the copies field, (0 + 2) % 3 gives the To field.
    const int step = (e.modifiers & shiftKey) ? kFieldCount - 1 : 1;
    Activate(d, (d.active + step) % kFieldCount, true);
    return 0;
  }
  TEHandle te = d.fields[size_t(d.active)];
  const bool digit = ch >= '0' && ch <= '9';
  // A full field still takes a digit when some text is selected, since the digit replaces the
  // selection and cannot lengthen the text.
  const bool full = FieldText(te).size() >= kFieldDigits[size_t(d.active)] && (**te).selStart == (**te).selEnd;
  if (!Editing(ch) || (digit && full)) {
    SysBeep(1);
    return 0;
  }
  TEKey(SInt16(UInt8(ch)), te);
  // Arrow keys only move the caret, so they leave the choice of All or From as it is.
  if (d.active != kCopiesField && (digit || ch == kBackspace || ch == kForwardDelete)) ChoosePages(d, false);
  return 0;
}

// Shows the window and handles events until Click or Key gives an outcome other than 0. It takes
// events from the queue itself, because the fields need the keys and the idle time.
SInt16 Run(Dialog& d) {
  ShowWindow(d.window);
  DrawAll(d);
  SInt16 outcome = 0;
  while (outcome == 0) {
    EventRecord e;
    // The sleep of 6 ticks, a tenth of a second, brings null events often enough for TEIdle to
    // blink the caret.
    WaitNextEvent(everyEvent, &e, 6, nullptr);
    SetPort(d.window);
    switch (e.what) {
      case nullEvent:
        // With nobody there to answer, the loop would never end, so the dialog counts as
        // cancelled.
        if (nbdisplay::NobodyToAnswer()) outcome = -1;
        TEIdle(d.fields[size_t(d.active)]);
        break;
      case mouseDown: {
        WindowPtr hit = nullptr;
        const SInt16 where = FindWindow(e.where, &hit);
        // The dialog is modal: a click anywhere but in its own window only beeps.
        if (hit != d.window) {
          SysBeep(1);
        } else if (where == inDrag) {
          Rect limits = qd.screenBits.bounds;
          DragWindow(d.window, e.where, &limits);
        } else if (where == inContent) {
          Point local = e.where;
          // Event positions are in screen coordinates, while the boxes and controls are in the
          // window's. The conversion uses the current port, which is why the port is set after
          // every event.
          GlobalToLocal(&local);
          outcome = Click(d, e, local);
        }
        break;
      }
      case keyDown:
      case autoKey:
        outcome = Key(d, e);
        break;
      case updateEvt:
        if (reinterpret_cast<WindowPtr>(e.message) == d.window) {
          // BeginUpdate and EndUpdate clear the window's update region; without them the same
          // update event would come back without end.
          BeginUpdate(d.window);
          DrawAll(d);
          EndUpdate(d.window);
        }
        break;
      default:
        break;
    }
  }
  return outcome;
}

void Close(Dialog& d) {
  // Fields can be null here, as RunJobDialog also calls this when creating one of them failed.
  for (TEHandle te : d.fields)
    if (te != nullptr) TEDispose(te);
  nbchoosers::CloseModalWindow(d.window);
}

}  // namespace

bool RunJobDialog(TPrint* record, const std::vector<Printer>& printers, std::string* chosen) {
  /* The pop-up's items in the Mac character set; a printer whose name has
     no such form is left out, as a file name without one is. */
  Str255 pdfFile;
  Text(kPdfFileText, pdfFile);
  std::vector<std::string> items{std::string(reinterpret_cast<const char*>(pdfFile + 1), pdfFile[0])};
  // Runs parallel to items: names[i] is the UTF-8 queue name behind the text items[i], and the
  // empty first name stands for the PDF file. Both must grow together, since the menu choice is
  // looked up here at the end.
  std::vector<std::string> names{std::string()};
  SInt16 current = 1;
  for (const Printer& p : printers) {
    std::string shown;
    if (!nbtext::Utf8ToMacRoman(p.name, &shown) || shown.empty() || shown.size() > 255) continue;
    items.push_back(shown);
    names.push_back(p.name);
    // After the push the size equals the new item's number counted from 1. If the first printer is
    // skipped and the second matches, current is 2.
    if (p.name == *chosen) current = SInt16(items.size());
  }

  GrafPtr saved = nullptr;
  GetPort(&saved);
  Str255 title;
  Text(kTitleText, title);
  Dialog d;
  d.window = nbchoosers::NewModalWindow(kDialogSize, nbchoosers::CentredOnScreen(kDialogSize), title);
  // Failing to open looks like a cancel to the caller: false, with record and chosen untouched.
  if (d.window == nullptr) {
    SetPort(saved);
    return false;
  }
  /* Every job starts afresh, one copy of all pages, as the job fields
     of a stored record speak of the job that last used it. */
  d.items = items;
  d.destination = DestinationPopUp(d.window, items, current);
  d.all = Button(d.window, kAllBox, kAllText, 1, radioButProc);
  d.from = Button(d.window, kFromBox, kFromText, 0, radioButProc);
  d.cancel = Button(d.window, kCancelBox, kCancelText, 0, pushButProc);
  d.print = Button(d.window, kPrintBox, kPrintText, 0, pushButProc);
  for (int i = 0; i < kFieldCount; ++i) {
    d.fields[size_t(i)] = TENew(&kFieldBoxes[size_t(i)], &kFieldBoxes[size_t(i)]);
    if (d.fields[size_t(i)] == nullptr) {
      Close(d);
      SetPort(saved);
      return false;
    }
  }
  // The page fields stay empty, which together with All means every page. The copies field is
  // activated directly because d.active already names it, and Activate would see no change.
  SetField(d.fields[kCopiesField], 1);
  TESetSelect(0, 32767, d.fields[kCopiesField]);
  TEActivate(d.fields[kCopiesField]);

  const SInt16 outcome = Run(d);
  if (outcome == 1) {
    record->prJob.iCopies = SInt16(FieldNumber(d.fields[kCopiesField]));
    const bool all = GetControlValue(d.from) == 0;
    const SInt32 first = FieldNumber(d.fields[kFirstField]), last = FieldNumber(d.fields[kLastField]);
    // An empty end of the range is filled in: From 5 with To empty gives pages 5 to 9999, and From
    // empty with To 3 gives 1 to 3.
    record->prJob.iFstPage = SInt16(all || first < 1 ? 1 : first);
    record->prJob.iLstPage = SInt16(all || last < 1 ? kLastPage : last);
    // Without a pop-up, item 1 is taken, the PDF file.
    const SInt16 picked = d.destination != nullptr ? ASI_GetComboBoxSelect(d.destination) : 1;
    *chosen = picked >= 1 && size_t(picked) <= names.size() ? names[size_t(picked) - 1] : std::string();
  }
  Close(d);
  SetPort(saved);
  return outcome == 1;
}

}  // namespace nbprint
