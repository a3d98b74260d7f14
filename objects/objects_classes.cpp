/*
** The object manager's rows of the built-in class table, installed in the object
** manager while the library loads, before any registry exists. Each row
** keeps the id, code and parent its class has always had (stored data and
** plug-ins rely on them); the object manager registers the rows of every
** layer together in id order.
*/
#include <iterator>

#include "objects/objects_classes.h"
#include "om_classes.h"
#include "om_selections.h"

namespace {

constexpr BuiltInClassRow kObjectsClasses[] = {
    {kTFileClass, TFile, 'FILE', 0},
    {kTResourceFileClass, TResourceFile, 'RFIL', kTFileClass},
    {kTStreamClass, TStream, 'STRM', 0},
    {kTResourceClass, TResource, 'RSRC', kTStreamClass},
    {kTObjectClass, TObject, 'OBJ!', 0},
    {kTDocumentClass, TDocument, 'DOC ', kTObjectClass},
    {kTFingerClass, TFinger, 'FING', kTObjectClass},
    {kTParameterClass, TParameter, 'PARM', kTObjectClass},
    {kTTransactionClass, TTransaction, 'TRAN', kTDocumentClass},
    {kTChangeClass, TChange, 'CHNG', kTObjectClass},
    {kTChangeDependencyClass, TChangeDependency, 'DCHG', kTChangeClass},
    {kTSelectionClass, TSelection, 'SELT', kTObjectClass},
    {kTSpecificChangeClass, TSpecificChange, 'SPCG', kTChangeClass},
    {kTMemoryFileClass, TMemoryFile, 'MFIL', kTFileClass},
    {kTNameChangeClass, TNameChange, 'NMCG', kTChangeClass},
    {kTChangeGrazerClass, TChangeGrazer, 'GrzC', kTChangeClass},
    {kTClipboardChangeClass, TClipboardChange, 'ClCg', kTSpecificChangeClass},
    {kTParameterChangeClass, TParameterChange, 'PrmC', kTSpecificChangeClass},
};
static_assert(BuiltInClassRowsAscending(kObjectsClasses));

const bool gObjectsClassesInstalled = (InstallBuiltInClassRows(kObjectsClasses, std::size(kObjectsClasses)), true);

}  // namespace
