/*
** What a view window shows as text, for the input scripts' dump of it
** (script_probes.h): the same text a Save As in the text flavour writes,
** items in reading order, lines ended by CR LF. A script reads a table's
** numbers from it without reading pixels.
*/
#include "om_flatten.h"
#include "om_streams.h"
#include "platform/memory/memory.h"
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

struct Installer {
  Installer() { SetScriptViewProbe(ViewText); }
} gInstaller;

}  // namespace
