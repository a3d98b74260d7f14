/*
** The automation object and what it asks of the application menus: the
** methods another program calls (Talk, Launch, UpdateStart, UpdateEnd and
** Quit), their busy test, and the session-bus service that carries them.
**
** The state the methods work on (the launched path and data set, the list
** of view files to reopen, the launch-busy flag) lives in the application
** object, so every caller shares it; a dispatch object keeps only its call
** depth, which keeps a call that arrives while another runs (a nested
** event loop answers the bus too) from entering the program.
*/
#ifndef NB_SHELL_AUTOMATION_H
#define NB_SHELL_AUTOMATION_H

#include <string>

#include "om.h"
#include "platform/types.h"

struct DBusMessage;

namespace nbshell {

/* Answers of the methods beyond a file or program status. */
enum : SInt32 {
  kAutomationDone = 0,
  kAutomationBusy = -2,
  kAutomationWrongState = -3,
  kAutomationNothingLaunched = -4,
};

/* The longest path a method takes; a longer one is refused, never cut. */
constexpr size_t kAutomationMaxPath = 255;

class CNKSSDDispatch {
 public:
  /* Shows the text in a message box without an owner. */
  void Talk(const char* text);
  /* Opens up to `count` paths (each ended by a CR or the text's end; a
     negative count takes them all); the first may become the launched
     file. The status of the last path handled. */
  SInt32 Launch(SInt32 count, const char* paths);
  /* Closes the launched data set's views and document for an update. */
  SInt32 UpdateStart(const char* path);
  /* Reopens the launched file, then the recorded views. */
  SInt32 UpdateEnd();
  /* Asks the main frame to close (the quit sequence); answers 0. */
  SInt32 Quit();

  bool AutomationIsBusy();
  SInt32 CallDepth() const { return callDepth_; }

 private:
  SInt32 callDepth_ = 0;
};

/* A busy phase runs, the front document window is modal, or immediate
   window updates are nested. */
bool ProgramIsBusy();

/* 1477 to a view: does it show the data set? */
constexpr SInt32 kMsgViewShowsDataSet = 1477;
struct ViewShowsDataSetMessage {
  OMMessage header;
  ObjectID dataSet;
  UInt8 answer; /* out */
};

/* The automation's update sweep: closes every view that shows the data
   set (their saved files go to the reopen list), then the data set. 0. */
SInt16 CloseViewsForUpdate(ObjectID dataSet);
/* Sets *found only when the document holds exactly one object of the
   class or a subclass; answers 0. */
SInt16 FindSoleObjectOfClass(ObjectID document, ClassID classID, ObjectID* found);

/* The session-bus service. Offered only on the user's session bus, under
   kAutomationBusName at kAutomationBusPath; true when it is offered. */
constexpr char kAutomationBusName[] = "org.numbrook.NumbrookSSD";
constexpr char kAutomationBusPath[] = "/org/numbrook/NumbrookSSD/Dispatch";
constexpr char kAutomationBusInterface[] = "org.numbrook.NumbrookSSD.Dispatch";
bool AutomationServiceStart();
void AutomationServiceStop();
bool AutomationServiceOffered();

/* What a message on the bus asks for, read and checked before anything
   runs: the method with its arguments (texts in Windows-1252), a status
   answered without running anything, or the error the call is refused
   with (a name of the bus's own error set and its text). */
struct AutomationCall {
  enum Kind { kRefused, kStatus, kIntrospect, kTalk, kLaunch, kUpdateStart, kUpdateEnd, kQuit } kind = kRefused;
  const char* errorName = nullptr;
  const char* errorText = nullptr;
  SInt32 status = 0;
  SInt32 count = 0;
  std::string text;
};
AutomationCall ReadAutomationCall(DBusMessage* call);
/* Answers the calls that wait; true when one was answered. */
bool AutomationServicePoll();

}  // namespace nbshell

#endif
