/*
** Which data set a Data menu command is for, asked when the window in
** front shows none and several are open ('DCmd' 1025): the data sets by
** name in a list of one selection, the one nearest the front selected to
** begin with. The shell reaches it through its tool hooks.
**
** The dialog runs modally, one at a time, so its handler finds the data
** sets in this file's state while the run lasts.
*/
#include <vector>

#include "cmdo_dialogs.h"
#include "list_control.h"
#include "ui/own_dialogs.h"

namespace {

constexpr SInt16 kChooserDialog = 1025;
constexpr SInt16 kOK = 1, kDataSetsList = 3;

struct ChooserRun {
  std::vector<ObjectID> dataSets;
  ObjectID chosen = 0;
};
ChooserRun* gRun = nullptr;

ListRecord* ListOf(ObjectID dialog) { return GetItemListPtr(GetCmdoDialogStateHdl(dialog), kDataSetsList); }

ObjectID Selected(ObjectID dialog) {
  ListRecord* list = ListOf(dialog);
  if (list == nullptr || GetListSelectCount(list) < 1) return 0;
  const ObjectID chosen = ObjectID(ValueListGetValue(list, ListFirstSelected(list)));
  return chosen != 0 && OMValidObjectID(chosen) ? chosen : 0;
}

UInt8 ChooserHandler(SInt16 event, intptr_t item, CmdoDialogState, ObjectID dialog) {
  if (gRun == nullptr) return event == kCmdoButtonHit ? 0 : 1;
  switch (event) {
    case kCmdoBuilt: {
      ListRecord* list = ListOf(dialog);
      if (ValueListInit(list) != noErr) return 0;
      for (ObjectID d : gRun->dataSets)
        if (ValueListAppend(list, d) != noErr) return 0;
      SetListSelection(list, 1);
      return 1;
    }
    case kCmdoButtonHit:
      if (item == kOK) {
        gRun->chosen = Selected(dialog);
        /* Nothing chosen: the dialog stays. */
        return gRun->chosen == 0 ? 1 : 0;
      }
      return 0;
    default: return 1;
  }
}

}  // namespace

namespace nbdialogs {

ObjectID ChooseDataSetForCommand(UInt32 count, const ObjectID* dataSets) {
  if (count == 0 || dataSets == nullptr) return 0;
  ChooserRun run;
  run.dataSets.assign(dataSets, dataSets + count);
  ChooserRun* const outer = gRun;
  gRun = &run;
  SInt16 ending = 0;
  {
    nbdialogs::OwnedDialog dialog(kChooserDialog, ChooserHandler);
    if (dialog.status() == kOMDone) ending = dialog.RunModal();
  }
  gRun = outer;
  return ending == kOK ? run.chosen : 0;
}

}  // namespace nbdialogs
