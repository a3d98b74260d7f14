/*
** Fuzz target for the automation methods' reading of a bus message, without
** a bus: the first byte chooses whether the rest is a whole message in the
** bus's wire format, or a call built from fields (a destination, object
** path, interface and member each either the service's own or one from the
** input, then arguments of the types the input names).
**
** What must hold: a refused call names one of the bus's errors, which makes
** a well-formed error reply; a call that is acted on carries the signature
** of its method, and its text, in Windows-1252, is within the limit.
*/
#include <dbus/dbus.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/automation.h"

namespace {

constexpr size_t kMaxCallText = 65536;
constexpr size_t kMaxArguments = 4;

void Check(bool condition) {
  if (!condition) std::abort();
}

/* The input read a field at a time: a length byte, then that many bytes. */
struct Fields {
  const uint8_t* at;
  size_t left;
  uint8_t Byte() {
    if (left == 0) return 0;
    --left;
    return *at++;
  }
  std::string Text() {
    size_t n = Byte();
    if (n == 255) n = size_t(Byte()) << 8 | Byte();
    n = n < left ? n : left;
    std::string s(reinterpret_cast<const char*>(at), n);
    at += n;
    left -= n;
    return s;
  }
};

/* The service's own name for the field, or the input's when it is valid
   for that field (libdbus refuses invalid ones). */
std::string Pick(Fields& f, const char* own, dbus_bool_t (*valid)(const char*, DBusError*)) {
  if ((f.Byte() & 3) != 0) return own;
  std::string text = f.Text();
  return valid(text.c_str(), nullptr) ? text : own;
}

DBusMessage* BuiltCall(Fields& f) {
  const std::string destination = Pick(f, nbshell::kAutomationBusName, dbus_validate_bus_name);
  const std::string path = Pick(f, nbshell::kAutomationBusPath, dbus_validate_path);
  const std::string interface = Pick(f, nbshell::kAutomationBusInterface, dbus_validate_interface);
  static const char* const kMembers[] = {"Talk", "Launch", "UpdateStart", "UpdateEnd", "Quit", "Introspect"};
  const uint8_t choice = f.Byte();
  std::string member = kMembers[choice % 6];
  if (choice >= 0xF0) {
    member = f.Text();
    if (!dbus_validate_member(member.c_str(), nullptr)) member = "Quit";
  }
  DBusMessage* call = dbus_message_new_method_call(destination.c_str(), path.c_str(),
                                                   (choice & 8) != 0 ? DBUS_INTERFACE_INTROSPECTABLE
                                                                     : interface.c_str(),
                                                   member.c_str());
  if (call == nullptr) return nullptr;
  /* A call off the bus always has its serial; replies refer to it. */
  dbus_message_set_serial(call, 1);
  DBusMessageIter it;
  dbus_message_iter_init_append(call, &it);
  const size_t arguments = f.Byte() % (kMaxArguments + 1);
  for (size_t i = 0; i < arguments; ++i) {
    const uint8_t type = f.Byte();
    if ((type & 3) == 0) {
      dbus_int32_t number = dbus_int32_t(uint32_t(f.Byte()) << 24 | uint32_t(f.Byte()) << 16 |
                                         uint32_t(f.Byte()) << 8 | f.Byte());
      dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &number);
    } else if ((type & 3) == 1) {
      dbus_uint32_t flag = f.Byte() & 1;
      dbus_message_iter_append_basic(&it, DBUS_TYPE_BOOLEAN, &flag);
    } else {
      std::string text = f.Text();
      if ((type & 4) != 0) text.append(kMaxCallText, 'x');
      if (!dbus_validate_utf8(text.c_str(), nullptr) || text.size() != std::strlen(text.c_str())) text = "?";
      const char* c = text.c_str();
      dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &c);
    }
  }
  return call;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  DBusMessage* call = nullptr;
  if ((data[0] & 1) != 0) {
    DBusError err;
    dbus_error_init(&err);
    call = dbus_message_demarshal(reinterpret_cast<const char*>(data + 1), int(size - 1), &err);
    dbus_error_free(&err);
  } else {
    Fields f{data + 1, size - 1};
    call = BuiltCall(f);
  }
  if (call == nullptr) return 0;
  const nbshell::AutomationCall read = nbshell::ReadAutomationCall(call);
  const char* signature = dbus_message_get_signature(call);
  switch (read.kind) {
    case nbshell::AutomationCall::kRefused: {
      Check(read.errorName != nullptr && read.errorText != nullptr);
      Check(dbus_validate_error_name(read.errorName, nullptr));
      if (dbus_message_get_type(call) == DBUS_MESSAGE_TYPE_METHOD_CALL && dbus_message_get_serial(call) != 0) {
        DBusMessage* reply = dbus_message_new_error(call, read.errorName, read.errorText);
        Check(reply != nullptr);
        dbus_message_unref(reply);
      }
      break;
    }
    case nbshell::AutomationCall::kStatus: Check(read.status != 0); break;
    case nbshell::AutomationCall::kIntrospect: Check(std::strcmp(signature, "") == 0); break;
    case nbshell::AutomationCall::kTalk:
    case nbshell::AutomationCall::kUpdateStart:
      Check(std::strcmp(signature, "s") == 0 && read.text.size() <= kMaxCallText);
      break;
    case nbshell::AutomationCall::kLaunch:
      Check(std::strcmp(signature, "is") == 0 && read.text.size() <= kMaxCallText);
      break;
    case nbshell::AutomationCall::kUpdateEnd:
    case nbshell::AutomationCall::kQuit: Check(std::strcmp(signature, "") == 0); break;
  }
  dbus_message_unref(call);
  return 0;
}
