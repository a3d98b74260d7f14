/*
** The Excel module's exports: the class table and the worksheet translator
** class, TExcelDS, a data set class that reads worksheets into the data set
** it is sent to (401) and writes that data set as a worksheet (405), and
** tells the Open and Save dialogs which kinds of file it takes (432, 433).
** Everything else is the data set's own behaviour.
**
** The class keeps no state and no instance data: it always handles a
** message for a data set the program made. Its class code is the same as a
** built-in class's, so the program reaches it through the library's class
** list and its dispatcher ordinal, never by looking the code up.
*/
#include <cstring>

#include "data_types.h"
#include "memory_wrappers.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_protocols.h"
#include "pascal_strings.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/module_exports.h"
#include "plugins/excel/excel.h"

namespace {

using namespace excel;

constexpr UInt32 kClassCode = 'DCmd';
constexpr SInt16 kClassNameID = 20001;
constexpr UInt32 kParentCode = 'DSET';
constexpr uint16_t kDispatcherOrdinal = kPluginOrdinalFirstDispatcher;
constexpr OSType kCreator = 'XCEL';
constexpr OSType kExcel3 = 'XLS3';
constexpr OSType kExcel4 = 'XLS4';

/* A count of 1 and the one record, laid out as ClassTable (2-byte packing). */
const ClassTable kClassTable = {1, {{kClassCode, kClassNameID, 0, kParentCode, nbplugin::kPluginClassVersion, kDispatcherOrdinal}}};

/* 405 as the save path sends it. */
struct WriteWorksheetMessage {
  OMMessage header;
  OSType creator;
  OSType fileType;
  ObjectID stream;
};

/* 432 and 433: one more record at the end of the caller's handle. */
OMStatus AppendTypeRecord(FileTypesMessage& m, SInt16 nameItem, const OSType* types, SInt16 typeCount) {
  Handle records = m.records;
  const SInt32 count = (m.count < 0 ? 0 : m.count) + 1;
  const OSErr err = NiceNewOrSetHandleSize(&records, Size(count) * Size(sizeof(TranslatorTypeList)));
  if (err != noErr) return err;
  TranslatorTypeList r{};
  Str255 name;
  GetIndString(name, kTypeNamesList, nameItem);
  PStrCopy(name, r.menuName, sizeof r.menuName);
  r.targetClass = kTDataSetClass;
  r.translatorClass = m.header.classID;
  r.container = 0;
  r.pairCount = typeCount;
  for (SInt16 k = 0; k < typeCount; ++k) {
    r.pairs[k].creator = kCreator;
    r.pairs[k].fileType = types[k];
    r.pairs[k].creatorSignificant = 1;
  }
  std::memcpy(*records + Size(count - 1) * Size(sizeof r), &r, sizeof r);
  m.count = count;
  m.records = records;
  return kOMDone;
}

OMStatus OpenTypes(FileTypesMessage& m) {
  static const OSType kTypes[] = {kExcel3, kExcel4};
  return AppendTypeRecord(m, 1, kTypes, 2);
}

OMStatus SaveTypes(FileTypesMessage& m) {
  static const OSType kTypes[] = {kExcel4};
  return AppendTypeRecord(m, 2, kTypes, 1);
}

OMStatus Open(OMOpenDocumentMessage& m) {
  const OSType type = m.record != nullptr ? m.record->fileType : 0;
  if (type != kExcel3 && type != kExcel4) return OMInheritMessage(&m.header);
  return ReadWorksheet(&m.header, m.header.target);
}

OMStatus Save(WriteWorksheetMessage& m) {
  if (m.fileType != kExcel4) return OMInheritMessage(&m.header);
  return WriteWorksheet(m.header.target, m.stream);
}

}  // namespace

NB_PLUGIN_EXPORT OMStatus TExcelDS(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMOpenWithTranslator: return Open(OMArgs<OMOpenDocumentMessage>(m));
    case kWinWriteByType: return Save(OMArgs<WriteWorksheetMessage>(m));
    case kWinClassFileTypes: return OpenTypes(OMArgs<FileTypesMessage>(m));
    case kWinClassSaveTypes: return SaveTypes(OMArgs<FileTypesMessage>(m));
    default: return OMInheritMessage(m);
  }
}

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) {
  return &kClassTable;
}

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  static const nbplugin::OrdinalExport kExports[] = {
      {kPluginOrdinalClassTable, reinterpret_cast<void*>(&ExplainWinClassStructure)},
      {kDispatcherOrdinal, reinterpret_cast<void*>(&TExcelDS)},
  };
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
