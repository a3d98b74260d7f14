/*
** What a view window shows, for the input scripts (script_probes.h):
** - as text, the same text a Save As in the text flavour writes, items in
**   reading order, lines ended by CR LF, so that a script reads a table's
**   numbers without reading pixels;
** - as a picture, the page drawn afresh from its top-left corner into a
**   port of its own (no selection, no floating window, no scrolling), as
**   printing draws a page, so that the picture tests compare it with a
**   reference. Beside the PNG file goes a list of what was drawn, read
**   from the port's drawing bottlenecks: each text run's box, each plot
**   frame and each small mark, for the picture tests' geometric checks
**   (docs/views.md).
*/
#include <algorithm>
#include <cstdio>
#include <vector>

#include "om_flatten.h"
#include "om_streams.h"
#include "platform/display/port_png.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/text/macroman.h"
#include "platform/windows/windows.h"
#include "script_probes.h"
#include "view_set.h"

namespace {

bool ViewText(WindowPtr window, std::string* text) {
  ViewRecord* view = GetViewPtrFromId(ObjectID(GetWRefCon(window)));
  if (view == nullptr || view->port != window) return false;
  ObjectID stream = NewMemoryStream();
  if (stream == 0) return true;
  OMStatus status = OpenStream(stream);
  if (status == kOMDone) status = ViewExportText(view, stream);
  SInt32 length = 0;
  if (status == kOMDone) status = FlushStream(stream);
  if (status == kOMDone) status = ReturnStreamPosition(stream, &length);
  Handle contents = nullptr;
  if (status == kOMDone) status = MemoryFileDetachHandle(MemoryStreamFile(stream), &length, &contents);
  if (status == kOMDone && contents != nullptr && length > 0 && GetHandleSize(contents) >= length)
    text->assign(reinterpret_cast<const char*>(*contents), size_t(length));
  if (contents != nullptr) DisposeHandle(contents);
  CloseStream(stream);
  DisposeMemoryStream(stream);
  return true;
}

/* ---- The page as a picture ---- */

/* A framed rectangle at least this big is a frame (a plot's, a table's);
   a shape no bigger than a mark is one (a plot symbol, a legend key). */
constexpr SInt16 kFrameWidth = 60;
constexpr SInt16 kFrameHeight = 40;
constexpr SInt16 kMarkSize = 14;

struct Recording {
  std::vector<std::string> lines;
};
Recording* gRecording = nullptr;

/* A rect of the current port in the picture's pixels, cut to the clip. */
Rect InPicture(Rect r) {
  GrafPtr port = nullptr;
  GetPort(&port);
  if (port->clipRgn != nullptr && *port->clipRgn != nullptr) SectRect(&r, &(**port->clipRgn).rgnBBox, &r);
  SectRect(&r, &port->portRect, &r);
  OffsetRect(&r, SInt16(-port->portRect.left), SInt16(-port->portRect.top));
  return r;
}

void Note(const char* kind, const Rect& r, const std::string& text = std::string()) {
  if (gRecording == nullptr || EmptyRect(&r)) return;
  char line[80];
  std::snprintf(line, sizeof line, "%s %d %d %d %d", kind, r.left, r.top, r.right, r.bottom);
  gRecording->lines.push_back(text.empty() ? std::string(line) : std::string(line) + " " + text);
}

void NoteShape(GrafVerb verb, const Rect& r) {
  const SInt16 width = SInt16(r.right - r.left);
  const SInt16 height = SInt16(r.bottom - r.top);
  if (verb == kFrame && width >= kFrameWidth && height >= kFrameHeight) Note("frame", InPicture(r));
  else if (verb != kErase && width <= kMarkSize && height <= kMarkSize) Note("mark", InPicture(r));
}

void RecordText(int16_t byteCount, const void* textBuf, Point numer, Point denom) {
  std::string text(static_cast<const char*>(textBuf), size_t(std::max<int16_t>(byteCount, 0)));
  std::replace_if(text.begin(), text.end(), [](char c) { return UInt8(c) < ' '; }, ' ');
  if (text.find_first_not_of(' ') != std::string::npos) {
    GrafPtr port = nullptr;
    GetPort(&port);
    FontInfo info{};
    GetFontInfo(&info);
    const SInt16 width = TextWidth(textBuf, 0, byteCount);
    const Rect box{SInt16(port->pnLoc.v - info.ascent), port->pnLoc.h, SInt16(port->pnLoc.v + info.descent),
                   SInt16(port->pnLoc.h + width)};
    Note("text", InPicture(box), nbtext::MacRomanToUtf8(text));
  }
  StdText(byteCount, textBuf, numer, denom);
}

void RecordRect(GrafVerb verb, const Rect* r) {
  NoteShape(verb, *r);
  StdRect(verb, r);
}

void RecordRRect(GrafVerb verb, const Rect* r, int16_t ovalWidth, int16_t ovalHeight) {
  NoteShape(verb, *r);
  StdRRect(verb, r, ovalWidth, ovalHeight);
}

void RecordOval(GrafVerb verb, const Rect* r) {
  NoteShape(verb, *r);
  StdOval(verb, r);
}

void RecordArc(GrafVerb verb, const Rect* r, int16_t startAngle, int16_t arcAngle) {
  NoteShape(verb, *r);
  StdArc(verb, r, startAngle, arcAngle);
}

void RecordPoly(GrafVerb verb, PolyHandle poly) {
  if (poly != nullptr && *poly != nullptr) NoteShape(verb, (**poly).polyBBox);
  StdPoly(verb, poly);
}

bool ViewPicture(WindowPtr window, SInt16 width, SInt16 height, const std::string& path, bool* written) {
  ViewRecord* view = GetViewPtrFromId(ObjectID(GetWRefCon(window)));
  if (view == nullptr || view->port != window) return false;
  *written = false;
  const Rect bounds{0, 0, height, width};
  GWorldPtr world = nullptr;
  if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || world == nullptr) return true;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(world);
  QDProcs procs;
  SetStdProcs(&procs);
  procs.textProc = RecordText;
  procs.rectProc = RecordRect;
  procs.rRectProc = RecordRRect;
  procs.ovalProc = RecordOval;
  procs.arcProc = RecordArc;
  procs.polyProc = RecordPoly;
  world->grafProcs = &procs;
  Recording recording;
  gRecording = &recording;
  const Rect page{view->drawingArea.top, view->drawingArea.left, SInt16(view->drawingArea.top + height),
                  SInt16(view->drawingArea.left + width)};
  SetOrigin(page.left, page.top);
  ClipRect(&page);
  RGBBackColor(&view->background);
  EraseRect(&page);
  ViewDrawAllItems(view);
  BackColor(whiteColor);
  gRecording = nullptr;
  world->grafProcs = nullptr;
  SetOrigin(0, 0);
  SetPort(saved);
  /* Where the picture's corner shows on the screen, and within the
     window's content, when the view is scrolled to its top-left. */
  Point corner{view->drawingArea.top, view->drawingArea.left};
  ViewToWindowPoint(view, &corner);
  const Point local = corner;
  SetPort(window);
  LocalToGlobal(&corner);
  SetPort(saved);
  bool ok = nbdisplay::WritePortPng(world, path);
  DisposeGWorld(world);
  std::string runs = path;
  if (runs.size() > 4 && runs.compare(runs.size() - 4, 4, ".png") == 0) runs.resize(runs.size() - 4);
  runs += ".runs";
  if (FILE* f = ok ? std::fopen(runs.c_str(), "w") : nullptr) {
    std::fprintf(f, "page %d %d %d %d %d %d\n", width, height, corner.h, corner.v, local.h - window->portRect.left,
                 local.v - window->portRect.top);
    for (const std::string& line : recording.lines) std::fprintf(f, "%s\n", line.c_str());
    ok = std::fclose(f) == 0;
  } else {
    ok = false;
  }
  *written = ok;
  return true;
}

struct Installer {
  Installer() {
    SetScriptViewProbe(ViewText);
    SetScriptViewPictureProbe(ViewPicture);
  }
} gInstaller;

}  // namespace
