/*
** Aligning the selected items of a view to its grid (arrange item 6).
**
** Each selected item whose bounds' top-left is off the grid is moved onto
** it with its size kept, through message 548 so that the item records its
** own undo; the whole command is one window transaction named after the
** menu item, and nothing is done when that transaction cannot begin.
*/
#include "menu_helpers.h"
#include "platform/quickdraw/quickdraw.h"
#include "view_set.h"
#include "window_transactions.h"

namespace {

constexpr SInt16 kArrangeMenu = 20;
constexpr SInt16 kAlignToGridItem = 6;

struct SnapWalk {
  ViewRecord* view;
};

SInt16 SnapOne(ObjectID item, void* data) {
  ViewRecord* view = static_cast<SnapWalk*>(data)->view;
  ItemRectMessage bounds{};
  bounds.header.target = item;
  bounds.header.code = kItemGetBounds;
  if (OMSendMessage(&bounds.header) != kOMDone) return 0;
  Rect snapped = bounds.rect;
  ViewSnapRectToGrid(view, &snapped);
  if (snapped.top == bounds.rect.top && snapped.left == bounds.rect.left) return 0;
  ViewInvalRect(view, &bounds.rect);
  ViewInvalRect(view, &snapped);
  ItemMappingMessage move{};
  move.header.target = item;
  move.header.code = kItemMapByUser;
  MappingInit(&move.mapping, &bounds.rect, &snapped);
  OMSendMessage(&move.header);
  return 0;
}

}  // namespace

extern "C" void ViewSnapSelectionToGrid(ViewRecord* view, Boolean ownTransaction) {
  if (view == nullptr || view->signature != kViewSignature || view->pageComposite == 0) return;
  ItemWordMessage count{};
  count.header.target = view->pageComposite;
  count.header.code = kComSelectedCount;
  if (OMSendMessage(&count.header) != kOMDone || count.value == 0) return;
  if (ownTransaction) {
    Str255 name;
    GetMenuIDItemText(kArrangeMenu, kAlignToGridItem, name);
    if (BeginWindowTransaction(view->viewObject, name) != noErr) return;
  }
  if (view->port != nullptr) SetPort(view->port);
  ViewBeginDrawing(view);
  SnapWalk walk{view};
  ComWalkMessage selected{};
  selected.header.target = view->pageComposite;
  selected.header.code = kComWalk;
  selected.ownList = 1;
  selected.callback = SnapOne;
  selected.data = &walk;
  OMSendMessage(&selected.header);
  ViewEndDrawing(view);
  if (ownTransaction) EndWindowTransaction(view->viewObject);
}
