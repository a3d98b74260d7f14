/*
** The dialog system's row of the built-in class table, installed in the
** object manager while the library loads, before any registry exists. The
** row keeps the id, code and parent its class has always had (stored data
** and plug-ins rely on them); the object manager registers the rows of
** every layer together in id order.
*/
#include <iterator>

#include "dialogs/dialogs_classes.h"
#include "om_classes.h"

namespace {

constexpr BuiltInClassRow kDialogsClasses[] = {
    {kTDialogCommandoClass, TDialogCommando, 'DCmd', kTWindowClass},
};
static_assert(BuiltInClassRowsAscending(kDialogsClasses));

const bool gDialogsClassesInstalled = (InstallBuiltInClassRows(kDialogsClasses, std::size(kDialogsClasses)), true);

}  // namespace
