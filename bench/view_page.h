// A view of its own bench class with the stand-in page composite, shared by
// the view item and shape benchmarks: items placed on it are attached to the
// view and join the page front first, each in its cell of a 10-pixel grid,
// 1000 cells to a row.
#ifndef NB_BENCH_VIEW_PAGE_H
#define NB_BENCH_VIEW_PAGE_H

#include "om.h"
#include "om_classes.h"
#include "om_messages.h"
#include "view_set.h"
#include "platform/memory/memory.h"
#include "view_items.h"

namespace nbbench {

inline OMStatus BenchView(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: OMArgs<OMCreateMessage>(m).data = NewHandleClear(4); return kOMDone;
    default: return kOMDone;
  }
}

class ViewPage {
 public:
  static constexpr SInt16 kColumns = 1000;

  ViewPage() {
    OMInitGlobals();
    registry_ = OMCreateRegistry();
    OMInstallClasses(registry_);
    viewObject_ = OMNewObject(AddClass(BenchView, kTObjectClass, 'BVEW'), 0);
    view = ViewAttachForTesting(viewObject_);
    page = view->pageComposite;
  }
  ~ViewPage() {
    ViewResetForTesting();
    OMDisposeRegistry(&registry_, false);
  }
  ViewPage(const ViewPage&) = delete;
  ViewPage& operator=(const ViewPage&) = delete;

  ClassID AddClass(OMDispatcher dispatcher, ClassID parent, UInt32 code) {
    static const unsigned char kName[] = "\5Bench";
    const ClassID c = OMAddClass(registry_, dispatcher, parent, code, kName);
    OMInitializeClass(c);
    return c;
  }

  // The 8 by 8 pixels of cell i.
  static Rect Cell(int i) {
    const SInt16 h = SInt16((i % kColumns) * 10);
    const SInt16 v = SInt16((i / kColumns) * 10);
    return Rect{v, h, SInt16(v + 8), SInt16(h + 8)};
  }

  void Attach(ObjectID item) const {
    ItemIdsMessage attach{};
    attach.header.target = item;
    attach.header.code = kItemAttach;
    attach.first = viewObject_;
    attach.second = page;
    OMSendMessage(&attach.header);
  }

  void Add(ObjectID item) const {
    ComPartMessage add{};
    add.header.target = page;
    add.header.code = kComAddItem;
    add.part = item;
    OMSendMessage(&add.header);
  }

  ViewRecord* view = nullptr;
  ObjectID page = 0;

 private:
  OMRegistry* registry_ = nullptr;
  ObjectID viewObject_ = 0;
};

}  // namespace nbbench

#endif
