/*
** The data sheet's rows of the built-in class table, installed in the object
** manager while the library loads, before any registry exists. Each row
** keeps the id, code and parent its class has always had (stored data and
** plug-ins rely on them); the object manager registers the rows of every
** layer together in id order.
*/
#include <iterator>

#include "datasheet/datasheet_classes.h"
#include "om_classes.h"

namespace {

constexpr BuiltInClassRow kDatasheetClasses[] = {
    {kTEditCellClass, TEditCell, 'Edit', kTDataSelectionClass},
    {kTEditDataCellClass, TEditDataCell, 'EdCl', kTEditCellClass},
    {kTColumnNameEditClass, TColumnNameEdit, 'EdNm', kTEditCellClass},
};
static_assert(BuiltInClassRowsAscending(kDatasheetClasses));

const bool gDatasheetClassesInstalled = (InstallBuiltInClassRows(kDatasheetClasses, std::size(kDatasheetClasses)), true);

}  // namespace
