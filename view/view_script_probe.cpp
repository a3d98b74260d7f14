/*
** What a view window shows, for the input scripts (script_probes.h):
** - as text, the same text a Save As in the text flavour writes, items in
**   reading order, lines ended by CR LF, so that a script reads a table's
**   numbers without reading pixels;
** - as a picture, the page drawn afresh from its top-left corner into a
**   port of its own (no selection, no floating window, no scrolling), as
**   printing draws a page, for the picture tests. Beside the PNG file goes
**   the list of the text runs drawn, read from the port's text
**   bottleneck: each run's box and text, for the picture tests' checks of
**   overlapping texts and axis numbers (docs/views.md).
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
  /* Where the picture's corner shows on the screen, and from the window's
     content, as the view is scrolled now. */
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
