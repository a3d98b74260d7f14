/*
** The data layer's rows of the built-in class table, installed in the object
** manager while the library loads, before any registry exists. Each row
** keeps the id, code and parent its class has always had (stored data and
** plug-ins rely on them); the object manager registers the rows of every
** layer together in id order.
*/
#include <iterator>

#include "data/data_classes.h"
#include "om_classes.h"

namespace {

constexpr BuiltInClassRow kDataClasses[] = {
    {kTDataSetClass, TDataSet, 'DSET', kTWindowClass},
    {kTVariableClass, TVariable, 'VAR ', kTObjectClass},
    {kTContainerVariableClass, TContainerVariable, 'CONT', kTVariableClass},
    {kTMatrixVariableClass, TMatrixVariable, 'MTRX', kTVariableClass},
    {kTMultiVariableClass, TMultiVariable, 'MULT', kTVariableClass},
    {kTRecordVariableClass, TRecordVariable, 'REC ', kTVariableClass},
    {kTDataVariableClass, TDataVariable, 'DVAR', kTVariableClass},
    {kTInputColumnClass, TInputColumn, 'ICOL', kTDataVariableClass},
    {kTInclusionVariableClass, TInclusionVariable, 'IVAR', kTVariableClass},
    {kTCompactVariableClass, TCompactVariable, 'COMP', kTDataVariableClass},
    {kTClumpVariableClass, TClumpVariable, 'CLMP', kTDataVariableClass},
    {kTDBVarIndexClass, TDBVarIndex, 'DBVI', kTObjectClass},
    {kTCategoryTypeVariableClass, TCategoryTypeVariable, 'CATS', kTVariableClass},
    {kTDataSelectionClass, TDataSelection, 'DSEL', kTSelectionClass},
    {kTCalcVariableClass, TCalcVariable, 'CVAR', kTDataVariableClass},
    {kTDataVariableSelectionClass, TDataVariableSelection, 'DVSL', kTSelectionClass},
    {kTVarIncidentalChangeClass, TVarIncidentalChange, 'IVCG', kTChangeClass},
    {kTVariableValueChangeClass, TVariableValueChange, 'VVCG', kTChangeClass},
    {kTDataVariableChangeClass, TDataVariableChange, 'DVCG', kTSpecificChangeClass},
    {kTAGDataSetClass, TAGDataSet, 'AGDS', kTDataSetClass},
    {kTDataSetChangeClass, TDataSetChange, 'DSCG', kTSpecificChangeClass},
    {kTRowVariableClass, TRowVariable, 'RVAR', kTDataVariableClass},
    {kTDataSetInvalChangeClass, TDataSetInvalChange, 'DSIn', kTSpecificChangeClass},
    {kTRowNumberVariableClass, TRowNumberVariable, 'RNum', kTVariableClass},
    {kTDataSetSelectionChangeClass, TDataSetSelectionChange, 'DSSC', kTSpecificChangeClass},
};
static_assert(BuiltInClassRowsAscending(kDataClasses));

const bool gDataClassesInstalled = (InstallBuiltInClassRows(kDataClasses, std::size(kDataClasses)), true);

}  // namespace
