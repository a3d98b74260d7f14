/*
** Stand-ins for the data sheet's editing commands (datasheet_editing.h),
** which the sheet's menus call, until that work is built: the selection's
** permissions answer what a test set (false at first), the commands answer
** 3 (not handled) and change nothing, and the category chooser answers the
** category a test set.
*/
#include "datasheet_editing.h"
#include "pending/sheet_editing.h"

namespace {
ObjectID gChosenCategory = 0;
Boolean gPermissions[4] = {false, false, false, false};
}  // namespace

void PendingSetChosenCategory(ObjectID category) { gChosenCategory = category; }

void PendingSetSelectionPermissions(Boolean edit, Boolean copy, Boolean remove, Boolean inclusion) {
  gPermissions[0] = edit;
  gPermissions[1] = copy;
  gPermissions[2] = remove;
  gPermissions[3] = inclusion;
}

extern "C" {

Boolean SelectionCanEdit(ObjectID) { return gPermissions[0]; }
Boolean SelectionCanCopy(ObjectID) { return gPermissions[1]; }
Boolean SelectionCanDelete(ObjectID) { return gPermissions[2]; }
Boolean SelectionCanChangeInclusion(ObjectID) { return gPermissions[3]; }

OMStatus DataSelectionCut(ObjectID, ObjectID) { return kOMNotHandled; }
OMStatus DataSelectionCopy(ObjectID, ObjectID) { return kOMNotHandled; }
OMStatus DataSelectionPaste(ObjectID, ObjectID, Boolean) { return kOMNotHandled; }
OMStatus DataSelectionClear(ObjectID) { return kOMNotHandled; }
OMStatus DataSelectionDelete(ObjectID) { return kOMNotHandled; }
void ReportDataSetEditError(OMStatus) {}

OMStatus NewVariablesCommand(ObjectID) { return kOMNotHandled; }

ObjectID ChooseCategory(ObjectID, ObjectID, ObjectID) { return gChosenCategory; }
ObjectID NewCategoryForVariable(ObjectID, Boolean) { return 0; }
OMStatus EditCategory(ObjectID) { return kOMNotHandled; }
OMStatus EditCategoryList(ObjectID, ObjectID) { return kOMNotHandled; }
SInt16 LevelTextError(ConstStr255Param, SInt32, ObjectID) { return kLevelOk; }
Boolean ShowCategoryError(SInt16) { return false; }
}
