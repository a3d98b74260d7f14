/*
** Fixture of the function object, function set and binding tests: the
** program's classes installed over an empty plug-in folder, so that the
** only functions are those a test registers with handlers of its own. A
** test handler answers 395 with the attributes the test gave its ordinal
** and counts every call.
*/
#ifndef NB_TESTS_FORMULA_USER_FUNCTION_FIXTURE_H
#define NB_TESTS_FORMULA_USER_FUNCTION_FIXTURE_H

#include <map>
#include <string>
#include <vector>

#include "formula/function_internal.h"
#include "function_library.h"
#include "om_classes.h"
#include "om_messages.h"
#include "app_paths.h"
#include "platform/memory/memory.h"
#include "support/pascal_text.h"
#include "support/temp_folder.h"
#include "tests/objects/om_fixture.h"

namespace uftest {

struct Answer {
  UInt16 precedence;
  UInt32 groups;
  UInt32 flags;
};

struct HandlerLog {
  std::map<UInt16, Answer> answers;      /* by ordinal */
  std::map<SInt32, int> calls;           /* by code */
  const char* helpText = nullptr;
};

inline HandlerLog& Log() {
  static HandlerLog log;
  return log;
}

/* One handler per ordinal, as a library exports them. */
template <UInt16 Ordinal>
SInt16 TestHandler(UserFunctionMessage* m) {
  HandlerLog& log = Log();
  ++log.calls[m->header.code];
  if (m->header.code == kUserFunctionAttributes) {
    const Answer& a = log.answers[Ordinal];
    m->precedence = a.precedence;
    m->groups = a.groups;
    m->flags |= a.flags;
  } else if (m->header.code == kUserFunctionHelp) {
    m->helpNumber = 0;
    m->helpText = log.helpText;
  }
  return 0;
}

class UserFunctionTest : public omtest::InstalledTest {
 protected:
  void SetUp() override {
    Log() = HandlerLog{};
    SetPluginFolderPath(temp_.path());
    nbformula::ForgetContinuationReplacement();
    InstalledTest::SetUp();
  }
  void TearDown() override {
    InstalledTest::TearDown();
    SetPluginFolderPath("");
    nbformula::ForgetContinuationReplacement();
  }

  /* Registers one spelling; answers its object (0 when none was made). */
  static ObjectID Register(const char* spelling, UserFunctionHandler handler, UInt16 ordinal, Answer answer,
                           bool alias = false) {
    Log().answers[ordinal] = answer;
    UserFunctionLibrary* lib = nbformula::FunctionLibrary();
    UInt32 before = lib == nullptr ? 0 : lib->entryCount;
    RegisterSpelling(spelling, alias, handler, 0, ordinal);
    lib = nbformula::FunctionLibrary();
    if (lib == nullptr || lib->entryCount == before) return 0;
    return reinterpret_cast<const UserFunctionEntry*>(*lib->entries)[lib->entryCount - 1].object;
  }

  static std::vector<ObjectID> AllFunctions() {
    AllFunctionsMessage m{};
    m.header.code = kAllFunctionsMessage;
    EXPECT_EQ(OMSendMessageToClass(&m.header, kTUserFunctionClass), kOMDone);
    std::vector<ObjectID> ids;
    if (m.functions != nullptr) {
      ids.assign(reinterpret_cast<ObjectID*>(*m.functions), reinterpret_cast<ObjectID*>(*m.functions) + m.count);
      DisposeHandle(m.functions);
    }
    return ids;
  }

  static UserFunctionMessage Attributes(ObjectID f) {
    UserFunctionMessage m{};
    m.header.target = f;
    m.header.code = kUserFunctionAttributes;
    m.precedence = kDefaultPrecedence;
    m.groups = kGroupPreset;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m;
  }

  static std::string Name(ObjectID f) {
    unsigned char text[256];
    OMGetNameMessage m{};
    m.header.target = f;
    m.header.code = kOMGetName;
    m.text = text;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return std::string(reinterpret_cast<char*>(text), m.length & 0xFF);
  }

  nbtest::TempFolder temp_{"nb-functions"};
};

}  // namespace uftest

#endif
