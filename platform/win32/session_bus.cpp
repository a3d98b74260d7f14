/*
** The second start's hand-over over the session bus (see session_bus.h),
** on libdbus with a private connection per role, so that neither the
** program nor a library it loads shares or closes the other's.
*/
#include "platform/win32/session_bus.h"

#include <dbus/dbus.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/display/display.h"

namespace {

using namespace win32;

constexpr char kOpenDocument[] = "OpenDocument";
constexpr char kActivate[] = "Activate";
/* The frame reads a handed-over name into 520 characters, terminator
   included. */
constexpr int kMaxNameLength = 519;
constexpr int kAtomNameBuffer = 520;
/* A running program answers at once; a hung one must not hang the start. */
constexpr int kCallTimeoutMs = 5000;

HWND const kRemoteFrame = reinterpret_cast<HWND>(uintptr_t(0x20));

DBusConnection* gOwner = nullptr; /* the connection holding the name */
HWND gFrame = nullptr;
DBusConnection* gClient = nullptr; /* a second start's connection */

bool BusConfigured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address != nullptr && *address != '\0';
}

/* The bus the environment names now: the library's own session bus is the
   address it read when it first started, which another user of the library
   in the process (the desktop's video layer) may have fixed before. */
DBusConnection* Connect() {
  if (!BusConfigured()) return nullptr;
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* c = dbus_connection_open_private(std::getenv("DBUS_SESSION_BUS_ADDRESS"), &err);
  if (c != nullptr && !dbus_bus_register(c, &err)) {
    dbus_connection_close(c);
    dbus_connection_unref(c);
    c = nullptr;
  }
  dbus_error_free(&err);
  if (c != nullptr) dbus_connection_set_exit_on_disconnect(c, FALSE);
  return c;
}

void Drop(DBusConnection*& c) {
  if (c == nullptr) return;
  dbus_connection_close(c);
  dbus_connection_unref(c);
  c = nullptr;
}

void Reply(DBusMessage* call, dbus_int32_t result) {
  DBusMessage* reply = dbus_message_new_method_return(call);
  if (reply == nullptr) return;
  if (dbus_message_append_args(reply, DBUS_TYPE_INT32, &result, DBUS_TYPE_INVALID))
    dbus_connection_send(gOwner, reply, nullptr);
  dbus_message_unref(reply);
}

void ReplyError(DBusMessage* call, const char* name, const char* text) {
  DBusMessage* reply = dbus_message_new_error(call, name, text);
  if (reply == nullptr) return;
  dbus_connection_send(gOwner, reply, nullptr);
  dbus_message_unref(reply);
}

/* One name for the frame, as the frame expects it: an atom in message 2024. */
void AnswerOpenDocument(DBusMessage* call) {
  DBusError err;
  dbus_error_init(&err);
  const char* bytes = nullptr;
  int length = 0;
  bool ok = dbus_message_get_args(call, &err, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE, &bytes, &length, DBUS_TYPE_INVALID);
  dbus_error_free(&err);
  if (!ok || length <= 0 || length > kMaxNameLength || std::memchr(bytes, 0, size_t(length)) != nullptr) {
    ReplyError(call, DBUS_ERROR_INVALID_ARGS, "a file name of 1 to 519 bytes without a 0 byte");
    return;
  }
  ATOM atom = GlobalAddAtomA(std::string(bytes, size_t(length)).c_str());
  if (atom == 0) {
    ReplyError(call, DBUS_ERROR_NO_MEMORY, "no atom for the name");
    return;
  }
  /* Opening may ask the user first (a text file's import options): the
     second start is answered at once, and the frame opens the file when
     its event loop next takes its messages. */
  if (!PostMessageA(gFrame, WM_OPENDOCUMENTS, 0, LPARAM(atom))) {
    GlobalDeleteAtom(atom);
    ReplyError(call, DBUS_ERROR_FAILED, "the frame took no message");
    return;
  }
  Reply(call, 1);
}

void AnswerActivate(DBusMessage* call) {
  if (IsIconic(gFrame)) SendMessageA(gFrame, WM_SYSCOMMAND, SC_RESTORE, 0);
  BringWindowToTop(gFrame);
  SetForegroundWindow(gFrame);
  nbdisplay::Current()->BringToFront();
  Reply(call, 1);
}

/* Calls the owner; false when the call failed or the owner refused it. */
bool CallOwner(const char* member, const void* bytes, int length, dbus_int32_t* result) {
  if (gClient == nullptr) return false;
  DBusMessage* call = dbus_message_new_method_call(kSessionBusName, kSessionBusPath, kSessionBusInterface, member);
  if (call == nullptr) return false;
  bool ok = true;
  if (bytes != nullptr)
    ok = dbus_message_append_args(call, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE, &bytes, length, DBUS_TYPE_INVALID);
  DBusError err;
  dbus_error_init(&err);
  DBusMessage* reply = ok ? dbus_connection_send_with_reply_and_block(gClient, call, kCallTimeoutMs, &err) : nullptr;
  dbus_message_unref(call);
  ok = reply != nullptr &&
       dbus_message_get_args(reply, &err, DBUS_TYPE_INT32, result, DBUS_TYPE_INVALID);
  if (reply != nullptr) dbus_message_unref(reply);
  dbus_error_free(&err);
  return ok;
}

}  // namespace

bool PlatformSessionBusClaim(HWND frame) {
  if (gOwner != nullptr || frame == nullptr) return false;
  gOwner = Connect();
  if (gOwner == nullptr) return false;
  DBusError err;
  dbus_error_init(&err);
  int answer = dbus_bus_request_name(gOwner, kSessionBusName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
  dbus_error_free(&err);
  if (answer != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    Drop(gOwner);
    return false;
  }
  gFrame = frame;
  int fd = -1;
  if (dbus_connection_get_unix_fd(gOwner, &fd)) nbdisplay::SetWakeDescriptor(fd);
  return true;
}

void PlatformSessionBusRelease() {
  if (gOwner != nullptr) nbdisplay::SetWakeDescriptor(-1);
  Drop(gOwner);
  Drop(gClient);
  gFrame = nullptr;
}

bool PlatformSessionBusPoll() {
  if (gOwner == nullptr) return false;
  dbus_connection_read_write(gOwner, 0);
  DBusMessage* msg = dbus_connection_pop_message(gOwner);
  if (msg == nullptr) return false;
  if (dbus_message_get_type(msg) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
    if (dbus_message_is_method_call(msg, kSessionBusInterface, kOpenDocument)) AnswerOpenDocument(msg);
    else if (dbus_message_is_method_call(msg, kSessionBusInterface, kActivate)) AnswerActivate(msg);
    else ReplyError(msg, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
    dbus_connection_flush(gOwner);
  }
  dbus_message_unref(msg);
  return true;
}

HWND PlatformSessionBusRunningFrame() {
  if (gOwner != nullptr) return nullptr; /* this process is the running one */
  if (gClient == nullptr) gClient = Connect();
  if (gClient == nullptr) return nullptr;
  DBusError err;
  dbus_error_init(&err);
  bool owned = dbus_bus_name_has_owner(gClient, kSessionBusName, &err);
  dbus_error_free(&err);
  return owned ? kRemoteFrame : nullptr;
}

bool PlatformSessionBusIsRemote(HWND hwnd) { return hwnd == kRemoteFrame && gClient != nullptr; }

LRESULT PlatformSessionBusSend(UINT message, WPARAM wParam, LPARAM lParam) {
  dbus_int32_t result = 0;
  if (message == WM_OPENDOCUMENTS) {
    char name[kAtomNameBuffer];
    UINT n = GlobalGetAtomNameA(ATOM(lParam), name, sizeof name);
    if (n == 0 || !CallOwner(kOpenDocument, name, int(n), &result)) return 0;
    return result;
  }
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_RESTORE) PlatformSessionBusActivate();
  return 0;
}

bool PlatformSessionBusActivate() {
  dbus_int32_t result = 0;
  return CallOwner(kActivate, nullptr, 0, &result);
}
