/*
** What the program's own dialogs (preferences, text transfer options, the
** compact's level sets) share: a dialog object that lives as long as the
** record holding it, and the stop alert with a text of a string list.
** Each of these dialogs runs modally, one at a time, so their handlers
** keep what they edit in their file's state while the run lasts.
*/
#ifndef NB_UI_OWN_DIALOGS_H
#define NB_UI_OWN_DIALOGS_H

#include <string>

#include "cmdo_dialogs.h"
#include "om.h"

namespace nbdialogs {

class OwnedDialog {
 public:
  OwnedDialog(SInt16 number, CmdoHandlerProc handler);
  ~OwnedDialog();
  OwnedDialog(const OwnedDialog&) = delete;
  OwnedDialog& operator=(const OwnedDialog&) = delete;

  /* 0 once built; the status of the object or of the build otherwise. */
  OMStatus status() const { return status_; }
  ObjectID id() const { return id_; }
  CmdoDialogState state() const { return GetCmdoDialogStateHdl(id_); }
  /* The item that ended the modal run; 0 when it could not run. */
  SInt16 RunModal();

 private:
  ObjectID id_ = 0;
  OMStatus status_ = 0;
};

/* Stop alert 600 showing `text`, or item `item` of string list `list`. */
void StopAlertWithText(ConstStr255Param text);
void StopAlertWithText(SInt16 list, SInt16 item);

/* An edit field's text as a C++ string (Mac Roman bytes). */
std::string FieldText(ObjectID dialog, SInt16 item);
/* Puts `text` (at most 255 bytes kept) into an edit field. */
void SetFieldText(ObjectID dialog, SInt16 item, const std::string& text);

/* The substitution dialog and its container variables
   (dialog_substitution.cpp), which the object layer reaches through its
   dialog hooks. */
UInt32 NewSubstituteContainer(UInt32 found);

/* 'DCmd' 1025 (data_set_chooser.cpp): which of `count` data sets (the
   first selected to begin with) a Data menu command is for; 0 when the
   user cancels. */
ObjectID ChooseDataSetForCommand(UInt32 count, const ObjectID* dataSets);
SInt16 RunSubstitutionDialog(UInt32 document, Handle substitutes, UInt32 count, const UInt32* usages);
SInt16 RunOpenIntoDialog(UInt32* mergeTarget, UInt8* substitution, UInt8* replace);

}  // namespace nbdialogs

#endif
