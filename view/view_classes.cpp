/*
** The views' rows of the built-in class table, installed in the object
** manager while the library loads, before any registry exists. Each row
** keeps the id, code and parent its class has always had (stored data and
** plug-ins rely on them); the object manager registers the rows of every
** layer together in id order.
*/
#include <iterator>

#include "om_classes.h"
#include "view/view_classes.h"

namespace {

constexpr BuiltInClassRow kViewClasses[] = {
    {kTViewSetClass, TViewSet, 'VIEW', kTWindowClass},
    {kTViewSetChangeClass, TViewSetChange, 'VSCG', kTSpecificChangeClass},
    {kTViewSetItemCompositeClass, TViewSetItemComposite, 'VSCM', kTCompositeClass},
};
static_assert(BuiltInClassRowsAscending(kViewClasses));

const bool gViewClassesInstalled = (InstallBuiltInClassRows(kViewClasses, std::size(kViewClasses)), true);

}  // namespace
