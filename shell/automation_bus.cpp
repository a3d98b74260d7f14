/*
** The automation object on the session bus.
**
** The service is offered only on the user's own session bus: the address
** must come from DBUS_SESSION_BUS_ADDRESS (no bus is started or looked up
** on the program's behalf) and must not be the system bus's, so another
** user of the machine can never drive the program. It uses a private
** connection of its own, apart from the platform's second-start hand-over.
**
** Every incoming message is checked before anything runs: only method
** calls addressed to our well-known name, at our object path, on our
** interface, with exactly the signature of the method are acted on;
** anything else gets an error reply (or, for a message that is not a call,
** nothing). Texts arrive as UTF-8 and are taken into Windows-1252, the
** form the program's paths have; a text without that form is refused with
** bdNamErr, never altered.
**
** Calls are answered from the shell's message peek, so they also reach the
** program inside a nested (modal) loop, where the busy test answers -2.
*/
#include <dbus/dbus.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text/cp1252.h"
#include "shell/automation.h"

namespace nbshell {

namespace {

DBusConnection* gService = nullptr;
CNKSSDDispatch gDispatch;

/* The longest text a call may carry: many paths of 255 characters. */
constexpr size_t kMaxCallText = 65536;

constexpr const char* kSystemBusAddresses[] = {
    "unix:path=/var/run/dbus/system_bus_socket",
    "unix:path=/run/dbus/system_bus_socket",
};

constexpr char kIntrospection[] =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
    "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
    "<node><interface name=\"org.numbrook.NumbrookSSD.Dispatch\">"
    "<method name=\"Talk\"><arg name=\"text\" type=\"s\" direction=\"in\"/></method>"
    "<method name=\"Launch\"><arg name=\"count\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"paths\" type=\"s\" direction=\"in\"/><arg name=\"result\" type=\"i\" direction=\"out\"/></method>"
    "<method name=\"UpdateStart\"><arg name=\"path\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"result\" type=\"i\" direction=\"out\"/></method>"
    "<method name=\"UpdateEnd\"><arg name=\"result\" type=\"i\" direction=\"out\"/></method>"
    "<method name=\"Quit\"><arg name=\"result\" type=\"i\" direction=\"out\"/></method>"
    "</interface><interface name=\"org.freedesktop.DBus.Introspectable\">"
    "<method name=\"Introspect\"><arg name=\"xml\" type=\"s\" direction=\"out\"/></method>"
    "</interface></node>\n";

bool IsSystemBusAddress(const char* address) {
  const char* system = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (system != nullptr && std::strcmp(system, address) == 0) return true;
  for (const char* known : kSystemBusAddresses)
    if (std::strcmp(known, address) == 0) return true;
  return false;
}

void Send(DBusMessage* reply) {
  if (reply == nullptr) return;
  /* A nested poll may have dropped a broken connection meanwhile. */
  if (gService != nullptr) dbus_connection_send(gService, reply, nullptr);
  dbus_message_unref(reply);
}

void ReplyInt(DBusMessage* call, dbus_int32_t result) {
  DBusMessage* reply = dbus_message_new_method_return(call);
  if (reply != nullptr && !dbus_message_append_args(reply, DBUS_TYPE_INT32, &result, DBUS_TYPE_INVALID)) {
    dbus_message_unref(reply);
    reply = dbus_message_new_error(call, DBUS_ERROR_NO_MEMORY, "no memory for the answer");
  }
  Send(reply);
}

void ReplyNothing(DBusMessage* call) { Send(dbus_message_new_method_return(call)); }

void ReplyError(DBusMessage* call, const char* name, const char* text) {
  Send(dbus_message_new_error(call, name, text));
}

/* The call's text arguments as Windows-1252; false when one has no such
   form. The signature was checked already. */
bool TextArgument(DBusMessage* call, int index, std::string* out) {
  DBusMessageIter it;
  if (!dbus_message_iter_init(call, &it)) return false;
  for (int i = 0; i < index; ++i) dbus_message_iter_next(&it);
  if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING) return false;
  const char* text = nullptr;
  dbus_message_iter_get_basic(&it, &text);
  return text != nullptr && nbtext::Utf8ToCp1252(text, out);
}

dbus_int32_t IntArgument(DBusMessage* call) {
  DBusMessageIter it;
  dbus_int32_t value = 0;
  if (dbus_message_iter_init(call, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_INT32)
    dbus_message_iter_get_basic(&it, &value);
  return value;
}

bool Equal(const char* a, const char* b) { return a != nullptr && std::strcmp(a, b) == 0; }

void AnswerMethod(DBusMessage* call, const char* member, const char* signature) {
  struct Method {
    const char* name;
    const char* signature;
  };
  static constexpr Method kMethods[] = {
      {"Talk", "s"}, {"Launch", "is"}, {"UpdateStart", "s"}, {"UpdateEnd", ""}, {"Quit", ""},
  };
  const Method* method = nullptr;
  for (const Method& m : kMethods)
    if (Equal(member, m.name)) method = &m;
  if (method == nullptr) {
    ReplyError(call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
    return;
  }
  if (!Equal(signature, method->signature)) {
    ReplyError(call, DBUS_ERROR_INVALID_ARGS, "wrong argument types");
    return;
  }
  std::string text;
  const bool hasText = signature[0] != 0;
  const int textIndex = Equal(member, "Launch") ? 1 : 0;
  if (hasText) {
    if (!TextArgument(call, textIndex, &text)) {
      if (Equal(member, "Talk")) ReplyError(call, DBUS_ERROR_INVALID_ARGS, "a text in the Windows character set");
      else ReplyInt(call, bdNamErr);
      return;
    }
    if (text.size() > kMaxCallText) {
      ReplyError(call, DBUS_ERROR_LIMITS_EXCEEDED, "text too long");
      return;
    }
  }
  if (Equal(member, "Talk")) {
    gDispatch.Talk(text.c_str());
    ReplyNothing(call);
  } else if (Equal(member, "Launch")) {
    ReplyInt(call, gDispatch.Launch(IntArgument(call), text.c_str()));
  } else if (Equal(member, "UpdateStart")) {
    ReplyInt(call, gDispatch.UpdateStart(text.c_str()));
  } else if (Equal(member, "UpdateEnd")) {
    ReplyInt(call, gDispatch.UpdateEnd());
  } else {
    ReplyInt(call, gDispatch.Quit());
  }
}

void AnswerCall(DBusMessage* call) {
  const char* path = dbus_message_get_path(call);
  const char* interface = dbus_message_get_interface(call);
  const char* member = dbus_message_get_member(call);
  const char* signature = dbus_message_get_signature(call);
  if (!Equal(dbus_message_get_destination(call), kAutomationBusName)) {
    ReplyError(call, DBUS_ERROR_SERVICE_UNKNOWN, "calls go to the service's name");
  } else if (!Equal(path, kAutomationBusPath)) {
    ReplyError(call, DBUS_ERROR_UNKNOWN_OBJECT, "no such object");
  } else if (Equal(interface, DBUS_INTERFACE_INTROSPECTABLE) && Equal(member, "Introspect") &&
             Equal(signature, "")) {
    DBusMessage* reply = dbus_message_new_method_return(call);
    const char* xml = kIntrospection;
    if (reply != nullptr) dbus_message_append_args(reply, DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID);
    Send(reply);
  } else if (!Equal(interface, kAutomationBusInterface)) {
    ReplyError(call, DBUS_ERROR_UNKNOWN_INTERFACE, "no such interface");
  } else {
    AnswerMethod(call, member, signature != nullptr ? signature : "");
  }
}

}  // namespace

bool AutomationServiceStart() {
  if (gService != nullptr) return true;
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || address[0] == 0 || IsSystemBusAddress(address)) return false;
  DBusError err;
  dbus_error_init(&err);
  gService = dbus_connection_open_private(address, &err);
  if (gService != nullptr && !dbus_bus_register(gService, &err)) {
    dbus_connection_close(gService);
    dbus_connection_unref(gService);
    gService = nullptr;
  }
  if (gService == nullptr) {
    dbus_error_free(&err);
    return false;
  }
  dbus_connection_set_exit_on_disconnect(gService, FALSE);
  const int answer = dbus_bus_request_name(gService, kAutomationBusName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
  dbus_error_free(&err);
  if (answer != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    AutomationServiceStop();
    return false;
  }
  return true;
}

void AutomationServiceStop() {
  if (gService == nullptr) return;
  dbus_connection_close(gService);
  dbus_connection_unref(gService);
  gService = nullptr;
}

bool AutomationServiceOffered() { return gService != nullptr; }

bool AutomationServicePoll() {
  if (gService == nullptr) return false;
  if (!dbus_connection_read_write(gService, 0)) {
    AutomationServiceStop();
    return false;
  }
  DBusMessage* message = dbus_connection_pop_message(gService);
  if (message == nullptr) return false;
  if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
    AnswerCall(message);
    if (gService != nullptr) dbus_connection_flush(gService);
  }
  dbus_message_unref(message);
  return true;
}

}  // namespace nbshell
