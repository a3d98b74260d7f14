/*
** A whole view written as a file: a picture (512 zero bytes, then the
** picture streamed as it is recorded), a Windows or an enhanced metafile,
** or the items' texts in reading order. The picture and the metafiles draw
** every page with the screen's drawing code into a hidden window over the
** drawing area; the text asks each item that has text to write it and
** writes the whole in UTF-8.
**
** The picture's size word holds only the low 16 bits of its length (the
** format's own field); the file's length is the real one, since the end of
** file is set where the picture ends. Every way out leaves the window, the
** port, the drawing switches and the missing-value text as they were, and
** no metafile recorded here outlives the export.
*/
#include <algorithm>
#include <string>
#include <vector>

#include "app_shell.h"
#include "draw_helpers.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "platform/big_endian.h"
#include "platform/cursors/cursors.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/text/macroman.h"
#include "platform/quickdraw/quickdraw.h"
#include "view_items_metafiles.h"
#include "view_set.h"
#include "view_shapes.h"
#include "window_layer.h"

using namespace win32;

namespace {

constexpr Fixed k72Dpi = 0x00480000;
constexpr SInt16 kExtendedVersion2 = -2;
constexpr SInt16 kPictHeaderBytes = 10;
constexpr SInt16 kHiddenWindowDefinition = 3;
constexpr SInt16 kWatchCursor = 4;
constexpr unsigned char kEmptyTitle[] = {0};

bool Valid(const ViewRecord* view) { return view != nullptr && view->signature == kViewSignature; }

void ShowWatch() {
  if (CursHandle watch = GetCursor(kWatchCursor); watch != nullptr && *watch != nullptr) SetCursor(*watch);
}

/* An invisible window over the drawing area, current while it lives; the
   port that was current is current again afterwards. */
class HiddenWindow {
 public:
  explicit HiddenWindow(const Rect& area) {
    GetPort(&saved_);
    const Rect bounds{0, 0, SInt16(std::max(1, area.bottom - area.top)), SInt16(std::max(1, area.right - area.left))};
    if (WLNewWindow(&window_, nullptr, &bounds, kEmptyTitle, false, kHiddenWindowDefinition, kWLInFront, false, 0) !=
        noErr) {
      window_ = nullptr;
    }
    if (window_ != nullptr) SetPort(window_);
  }
  ~HiddenWindow() {
    if (window_ != nullptr) {
      window_->grafProcs = nullptr;
      WLDisposeWindow(window_);
    }
    SetPort(saved_);
  }
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;
  WindowPtr Window() const { return window_; }

 private:
  GrafPtr saved_ = nullptr;
  WindowPtr window_ = nullptr;
};

/* Where the picture's bytes go while it is recorded: straight into the
   stream, counted; the first failure stops the writing. */
struct PictureSink {
  ObjectID stream = 0;
  SInt32 count = 0;
  OMStatus status = kOMDone;
};
PictureSink* gSink = nullptr;

void PutPictureData(const void* data, int16_t bytes) {
  if (gSink == nullptr || data == nullptr || bytes <= 0) return;
  gSink->count += bytes;
  if (gSink->status == kOMDone) gSink->status = DataStreamWrite(gSink->stream, data, UInt32(bytes));
}

void EraseUnlessWhite(const ViewRecord* view, const Rect& area) {
  RGBBackColor(&view->background);
  const RGBColor& bg = view->background;
  if (bg.red != 0xFFFF || bg.green != 0xFFFF || bg.blue != 0xFFFF) EraseRect(&area);
}

OMStatus Failed(ObjectID stream, OMStatus status) {
  Str255 name;
  OMGetNameString(stream, name);
  FileErrorAlert(name, SInt16(status), false);
  return status;
}

OMStatus EndFileHere(ObjectID stream) {
  SInt32 end = 0;
  OMStatus status = ReturnStreamPosition(stream, &end);
  if (status == kOMDone) status = SetFileEOF(stream, end);
  return status;
}

/* The text gathered in the memory stream, written to the file in UTF-8
   (the character set of text files on the hosts the program runs on). */
OMStatus WriteGatheredAsUtf8(ObjectID gathered, ObjectID stream) {
  SInt32 length = 0;
  OMStatus status = FlushStream(gathered);
  if (status == kOMDone) status = ReturnStreamPosition(gathered, &length);
  Handle contents = nullptr;
  if (status == kOMDone) status = MemoryFileDetachHandle(MemoryStreamFile(gathered), &length, &contents);
  if (status != kOMDone || contents == nullptr) return status;
  std::string utf8;
  if (length > 0 && GetHandleSize(contents) >= length) {
    const auto* bytes = reinterpret_cast<const UInt8*>(*contents);
    utf8.reserve(size_t(length) + size_t(length) / 8);
    for (SInt32 i = 0; i < length; ++i) {
      if (bytes[i] < 0x80)
        utf8.push_back(char(bytes[i]));
      else
        nbtext::AppendUtf8(nbtext::MacRomanToUnicode(bytes[i]), &utf8);
    }
  }
  DisposeHandle(contents);
  if (utf8.empty()) return kOMDone;
  return DataStreamWrite(stream, utf8.data(), UInt32(utf8.size()));
}

/* The picture drawn into the hidden window with its bytes streamed;
   answers the stream's status. */
OMStatus RecordPicture(ViewRecord* view, ObjectID stream, SInt32* length) {
  const Rect area = view->drawingArea;
  HiddenWindow window(area);
  if (window.Window() == nullptr) return memFullErr;
  CQDProcs procs;
  SetStdCProcs(&procs);
  procs.putPicProc = PutPictureData;
  window.Window()->grafProcs = &procs;
  PictureSink sink;
  sink.stream = stream;
  gSink = &sink;
  SetOrigin(area.left, area.top);
  ClipRect(&area);
  const OpenCPicParams header{area, k72Dpi, k72Dpi, kExtendedVersion2, 0, 0};
  PicHandle picture = OpenCPicture(&header);
  if (picture == nullptr) {
    gSink = nullptr;
    return memFullErr;
  }
  EraseUnlessWhite(view, area);
  ViewDrawAllItems(view);
  ClosePicture();
  KillPicture(picture);
  gSink = nullptr;
  *length = sink.count;
  return sink.status;
}

/* The visit of step 2: the items with text, in drawing order. */
OMStatus ItemsWithText(const ViewRecord* view, std::vector<ObjectID>* items) {
  items->clear();
  if (view->pageComposite == 0) return kOMDone;
  Handle list = ComGetComponentList(view->pageComposite, true);
  if (list == nullptr) return kOMDone;
  const SInt32 n = SInt32(GetHandleSize(list) / Size(sizeof(ObjectID)));
  OMStatus status = kOMDone;
  /* The list is front first; drawing order is back to front. */
  for (SInt32 i = n - 1; i >= 0 && status == kOMDone; --i) {
    const ObjectID item = reinterpret_cast<const ObjectID*>(*list)[i];
    ItemByteMessage ask{};
    ask.header.target = item;
    ask.header.code = kItemHasText;
    const OMStatus answer = OMSendMessage(&ask.header);
    if (answer == kOMNotHandled) continue;   /* an item without the question has no text */
    if (answer != kOMDone) {
      status = answer;
    } else if (ask.value != 0) {
      items->push_back(item);
    }
  }
  DisposeHandle(list);
  return status;
}

struct Placed {
  SInt16 page;
  SInt16 top;
  SInt16 left;
  ObjectID item;
};

}  // namespace

extern "C" {

OMStatus ViewExportPicture(ViewRecord* view, ObjectID stream) {
  if (!Valid(view)) return nilHandleErr;
  ShowWatch();
  SInt32 start = 0;
  OMStatus status = ReturnStreamPosition(stream, &start);
  static const UInt8 kZeros[kViewPictureFileHeader] = {};
  if (status == kOMDone) status = DataStreamWrite(stream, kZeros, sizeof kZeros);
  SInt32 length = 0;
  if (status == kOMDone) status = RecordPicture(view, stream, &length);
  if (status == kOMDone) status = EndFileHere(stream);
  if (status == kOMDone) {
    UInt8 head[kPictHeaderBytes];
    const Rect& area = view->drawingArea;
    nbbe::PutU16(head, UInt16(UInt32(length) & 0xFFFF));
    nbbe::PutI16(head + 2, area.top);
    nbbe::PutI16(head + 4, area.left);
    nbbe::PutI16(head + 6, area.bottom);
    nbbe::PutI16(head + 8, area.right);
    status = PositionStream(stream, start + kViewPictureFileHeader);
    if (status == kOMDone) status = DataStreamWrite(stream, head, sizeof head);
    if (status == kOMDone) status = PositionStream(stream, start + kViewPictureFileHeader + length);
  }
  InitCursor();
  return status == kOMDone ? kOMDone : Failed(stream, status);
}

OMStatus ViewExportMetafile(ViewRecord* view, ObjectID stream, OSType flavour) {
  if (!Valid(view)) return nilHandleErr;
  const bool win32s = AppRunsOnWin32s();
  if (flavour != kViewFlavourWinMetafile && flavour != kViewFlavourEnhMetafile) return paramErr;
  if (flavour == kViewFlavourEnhMetafile && win32s) return paramErr;
  const bool direct = win32s;   /* a Windows metafile recorded as such */
  const Rect area = view->drawingArea;
  Rect atZero = area;
  OffsetRect(&atZero, SInt16(-area.left), SInt16(-area.top));
  HENHMETAFILE emf = nullptr;
  Handle holder = nullptr;
  {
    HiddenWindow window(area);
    if (window.Window() == nullptr) return memFullErr;
    HDC screen = ASI_GetCurrentDC();
    MetafileSaveDC(screen);
    HDC dc = nullptr;
    if (direct) {
      holder = CreateWinMetafileDC(screen, &atZero, &dc);
    } else {
      dc = CreateEnhMetafileDC(screen, &atZero);
    }
    if (dc == nullptr) {
      if (holder != nullptr) DisposeHandle(holder);
      MetafileRestoreDC(screen, -1);
      return memFullErr;
    }
    HDC previous = SwapMetafileDC(dc, direct ? kRecordingWinMetafile : kRecordingEnhMetafile);
    SetOrigin(area.left, area.top);
    ClipRect(&area);
    EraseUnlessWhite(view, area);
    ViewDrawAllItems(view);
    if (direct) {
      holder = CloseWinMetafileDC(holder);
    } else {
      emf = CloseEnhMetafileDC(dc);
    }
    MetafileRestoreDC(previous, -1);
    SwapMetafileDC(previous, kRecordingNothing);
  }
  OMStatus status = kOMDone;
  if (direct) {
    status = WriteWinMetafileBits(stream, holder);
  } else if (emf == nullptr) {
    status = paramErr;
  } else if (flavour == kViewFlavourWinMetafile) {
    status = WriteEnhAsWinMetafile(stream, emf);
  } else {
    status = WriteEnhMetafileBits(stream, emf);
  }
  if (status == kOMDone) status = EndFileHere(stream);
  if (holder != nullptr) DeleteWinMetafileHandle(holder);
  DeleteEnhMetafileHandle(emf);
  return status;
}

OMStatus ViewExportText(ViewRecord* view, ObjectID stream) {
  if (!Valid(view)) return nilHandleErr;
  ShowWatch();
  UseAltMissingText();
  /* Items write the program's own character set; the file is written in
     UTF-8 at the end, so every item's text reaches it in one character set. */
  ObjectID gathered = NewMemoryStream();
  OMStatus status = gathered == 0 ? OMStatus(memFullErr) : OpenStream(gathered);
  std::vector<ObjectID> items;
  if (status == kOMDone) status = ItemsWithText(view, &items);
  std::vector<Placed> order;
  if (status == kOMDone) {
    order.reserve(items.size());
    for (ObjectID item : items) {
      ItemRectMessage extent{};
      extent.header.target = item;
      extent.header.code = kItemGetExtent2;
      (void)OMSendMessage(&extent.header);
      const Rect& r = extent.rect;
      order.push_back(Placed{ViewPageIndexAtPoint(view, Point{r.top, r.left}), r.top, r.left, item});
    }
    /* Equal places keep the drawing order. */
    std::stable_sort(order.begin(), order.end(), [](const Placed& a, const Placed& b) {
      if (a.page != b.page) return a.page < b.page;
      if (a.top != b.top) return a.top < b.top;
      return a.left < b.left;
    });
  }
  static const UInt8 kLineEnd[2] = {13, 10};
  for (const Placed& p : order) {
    if (status != kOMDone) break;
    ItemExportTextMessage m{};
    m.header.target = p.item;
    m.header.code = kItemExportText;
    m.stream = gathered;
    status = OMSendMessage(&m.header);
    /* An item that does not take the message wrote nothing: no line. */
    if (status == kOMNotHandled) {
      status = kOMDone;
      continue;
    }
    if (status == kOMDone) status = DataStreamWrite(gathered, kLineEnd, sizeof kLineEnd);
  }
  if (status == kOMDone) status = WriteGatheredAsUtf8(gathered, stream);
  if (status == kOMDone) status = EndFileHere(stream);
  if (gathered != 0) {
    CloseStream(gathered);
    DisposeMemoryStream(gathered);
  }
  UseStdMissingText();
  InitCursor();
  return status == kOMDone ? kOMDone : Failed(stream, status);
}

OMStatus ViewWriteInFlavour(ViewRecord* view, const ViewExportMessage* m) {
  if (m == nullptr) return paramErr;
  switch (m->flavour) {
    case kViewFlavourPicture: return ViewExportPicture(view, m->stream);
    case kViewFlavourWinMetafile:
    case kViewFlavourEnhMetafile: return ViewExportMetafile(view, m->stream, m->flavour);
    case kViewFlavourText: return ViewExportText(view, m->stream);
    default: return kOMDone;
  }
}

}  // extern "C"
