/*
** The automation object on the session bus.
**
** The service is offered only on the user's own session bus: the address
** must come from DBUS_SESSION_BUS_ADDRESS (no bus is started or looked up
** on the program's behalf) and must not reach the system bus, so another
** user of the machine can never drive the program. The system bus is told
** by the identity of the daemon answering (its server id), not by the
** address text, which has many spellings for one socket. It uses a private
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

/* The identity of the bus daemon a connection reached (its server id),
   or "" when the connection could not be made. */
std::string ServerIdAt(const char* address) {
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* connection = dbus_connection_open_private(address, &err);
  std::string id;
  if (connection != nullptr) {
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    if (dbus_bus_register(connection, &err)) {
      char* server = dbus_connection_get_server_id(connection);
      if (server != nullptr) id = server;
      dbus_free(server);
    }
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
  dbus_error_free(&err);
  return id;
}

/* The address text alone cannot tell the system bus: the same socket has
   many spellings (another path to it, extra keys, an abstract name). So
   the session connection's server id is compared with the system bus's,
   wherever the system bus is to be found. */
bool ReachesSystemBus(DBusConnection* connection) {
  char* server = dbus_connection_get_server_id(connection);
  const std::string ours = server != nullptr ? server : "";
  dbus_free(server);
  if (ours.empty()) return true;
  const char* system = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (system != nullptr && system[0] != 0) return ServerIdAt(system) == ours;
  for (const char* known : kSystemBusAddresses)
    if (ServerIdAt(known) == ours) return true;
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

AutomationCall Refusal(const char* name, const char* text) {
  AutomationCall refused;
  refused.errorName = name;
  refused.errorText = text;
  return refused;
}

/* The method named by the call, with its arguments read and checked. */
AutomationCall ReadMethod(DBusMessage* call, const char* member, const char* signature) {
  struct Method {
    const char* name;
    const char* signature;
    AutomationCall::Kind kind;
  };
  static constexpr Method kMethods[] = {
      {"Talk", "s", AutomationCall::kTalk},           {"Launch", "is", AutomationCall::kLaunch},
      {"UpdateStart", "s", AutomationCall::kUpdateStart}, {"UpdateEnd", "", AutomationCall::kUpdateEnd},
      {"Quit", "", AutomationCall::kQuit},
  };
  AutomationCall answer;
  const Method* method = nullptr;
  for (const Method& m : kMethods)
    if (Equal(member, m.name)) method = &m;
  if (method == nullptr) return Refusal(DBUS_ERROR_UNKNOWN_METHOD, "no such method");
  if (!Equal(signature, method->signature)) return Refusal(DBUS_ERROR_INVALID_ARGS, "wrong argument types");
  if (signature[0] != 0) {
    const int textIndex = method->kind == AutomationCall::kLaunch ? 1 : 0;
    if (!TextArgument(call, textIndex, &answer.text)) {
      if (method->kind == AutomationCall::kTalk)
        return Refusal(DBUS_ERROR_INVALID_ARGS, "a text in the Windows character set");
      answer.kind = AutomationCall::kStatus;
      answer.status = bdNamErr;
      return answer;
    }
    if (answer.text.size() > kMaxCallText) return Refusal(DBUS_ERROR_LIMITS_EXCEEDED, "text too long");
  }
  answer.kind = method->kind;
  if (method->kind == AutomationCall::kLaunch) answer.count = IntArgument(call);
  return answer;
}

void AnswerCall(DBusMessage* call) {
  const AutomationCall read = ReadAutomationCall(call);
  switch (read.kind) {
    case AutomationCall::kRefused: ReplyError(call, read.errorName, read.errorText); break;
    case AutomationCall::kStatus: ReplyInt(call, read.status); break;
    case AutomationCall::kIntrospect: {
      DBusMessage* reply = dbus_message_new_method_return(call);
      const char* xml = kIntrospection;
      if (reply != nullptr) dbus_message_append_args(reply, DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID);
      Send(reply);
      break;
    }
    case AutomationCall::kTalk:
      gDispatch.Talk(read.text.c_str());
      ReplyNothing(call);
      break;
    case AutomationCall::kLaunch: ReplyInt(call, gDispatch.Launch(read.count, read.text.c_str())); break;
    case AutomationCall::kUpdateStart: ReplyInt(call, gDispatch.UpdateStart(read.text.c_str())); break;
    case AutomationCall::kUpdateEnd: ReplyInt(call, gDispatch.UpdateEnd()); break;
    case AutomationCall::kQuit: ReplyInt(call, gDispatch.Quit()); break;
  }
}

}  // namespace

AutomationCall ReadAutomationCall(DBusMessage* call) {
  if (call == nullptr || dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL)
    return Refusal(DBUS_ERROR_NOT_SUPPORTED, "only method calls are answered");
  const char* interface = dbus_message_get_interface(call);
  const char* member = dbus_message_get_member(call);
  const char* signature = dbus_message_get_signature(call);
  if (!Equal(dbus_message_get_destination(call), kAutomationBusName))
    return Refusal(DBUS_ERROR_SERVICE_UNKNOWN, "calls go to the service's name");
  if (!Equal(dbus_message_get_path(call), kAutomationBusPath)) return Refusal(DBUS_ERROR_UNKNOWN_OBJECT, "no such object");
  if (Equal(interface, DBUS_INTERFACE_INTROSPECTABLE) && Equal(member, "Introspect") && Equal(signature, "")) {
    AutomationCall introspect;
    introspect.kind = AutomationCall::kIntrospect;
    return introspect;
  }
  if (!Equal(interface, kAutomationBusInterface)) return Refusal(DBUS_ERROR_UNKNOWN_INTERFACE, "no such interface");
  return ReadMethod(call, member, signature != nullptr ? signature : "");
}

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
  if (ReachesSystemBus(gService)) {
    AutomationServiceStop();
    return false;
  }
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
