// What the window benchmarks share: a headless screen with the Toolbox
// managers a window needs, the program's resource file, and a data set of
// many named columns ("Column 1", "Column 2" ...).
#ifndef NB_BENCH_WINDOW_WORLD_H
#define NB_BENCH_WINDOW_WORLD_H

#include <cstdio>
#include <cstring>
#include <string>

#include "data_set.h"
#include "om_classes.h"
#include "app_paths.h"
#include "platform/display/headless.h"
#include "platform/menus/menus.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/textedit/textedit.h"
#include "platform/windows/windows.h"
#include "shell/resource_byte_order.h"
#include "variables.h"

namespace nbbench {

struct Screen {
  Screen() {
    nbdisplay::UseHeadless(1024, 768);
    InitGraf(&qd.thePort);
    InitWindows();
    InitMenus();
    TEInit();
  }
};

/* The program's resource file, opened; -1 when it is not found. */
inline SInt16 OpenProgramResources() {
  ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
  std::string plugins;
  if (!PluginFolderPath(&plugins)) return -1;
  const std::string program = plugins.substr(0, plugins.rfind('/')) + "/Numbrook.RSR";
  return PlatformOpenResFilePath(program.c_str(), 1);
}

/* `count` continuous columns of a type, each of `rows` rows (0: none set),
   appended to the data set. */
inline void AddNamedColumns(ObjectID document, ObjectID dataSet, SInt32 count, UInt32 type, SInt32 rows) {
  Handle ids = NewHandle(Size(count) * Size(sizeof(ObjectID)));
  if (ids == nullptr) return;
  for (SInt32 c = 0; c < count; ++c) {
    ObjectID v = OMNewObject(kTDataVariableClass, document);
    SetVariableAttributeFields(v, type, 0, kAppearanceContinuous, 2, 0);
    unsigned char name[32];
    name[0] = UInt8(std::snprintf(reinterpret_cast<char*>(name + 1), 30, "Column %d", int(c + 1)));
    OMSetNameString(v, name);
    if (rows > 0) SetVariableRowCount(v, rows);
    std::memcpy(*ids + Size(c) * Size(sizeof v), &v, sizeof v);
  }
  TackVariablesOntoDataSet(dataSet, count, ids, -2);
  DisposeHandle(ids);
}

}  // namespace nbbench

#endif
