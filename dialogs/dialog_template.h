/*
** The 'DCmd' dialog template as read from its resource: the header and one
** record per item with the kind data in stored order. Reading and building
** are apart so that the reader (the only code that touches stored bytes)
** can be checked and fuzzed on its own.
*/
#ifndef NB_UI_DIALOG_TEMPLATE_H
#define NB_UI_DIALOG_TEMPLATE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

struct CmdoTemplateItem {
  SInt16 enableRule = 0;
  std::vector<SInt16> links;
  SInt16 kind = 0;
  SInt16 flag = 0;     /* default flag, initial value, shade, style bits, user value */
  SInt16 partner = 0;  /* ring partner (3, 15) */
  SInt16 resource = 0; /* 'PICT' / 'ICON' number; the off picture of 16 */
  SInt16 resourceOn = 0;
  Rect rect = {0, 0, 0, 0};  /* item, field, box or list; the off state of 16 */
  Rect rect2 = {0, 0, 0, 0}; /* label rectangle; the on state of 16 */
  SInt16 valueType = 0;
  SInt16 fontNumber = 0, fontSize = 0;
  SInt16 doubleClickButton = 0;
  std::string title; /* title, label or text */
  std::string text;  /* initial text of an edit field */
  std::string minText, maxText;
  std::string help1, help2, menuHelp;
  std::vector<std::string> lines;
  std::vector<SInt16> icons;
};

struct CmdoTemplate {
  SInt16 windowKind = 0; /* as stored; 10000 and above carries a flag */
  SInt16 declaredCount = 0;
  std::string title;
  std::vector<CmdoTemplateItem> items; /* the items read whole */
};

/* Reads a template in the processor's byte order (the resource reader has
   converted it). False when even the header does not fit; otherwise true,
   with the items that lie whole inside the bytes: an item that would run
   past the end ends the reading there, whatever the stored count says. */
bool ReadCmdoTemplate(const uint8_t* bytes, size_t size, CmdoTemplate* out);

/* The data type number of a stored value type. */
SInt32 CmdoValueDataType(SInt16 valueType);

#endif
