/*
** The option dialogs of text import ('DCmd' 1012) and text export ('DCmd'
** 1013). Each edits a copy of the program-wide options that the data layer
** hands over; the copy goes back only when the user confirms, so a
** cancelled dialog (status 5) leaves the options of the last confirmed run.
** The data layer reaches them through its dialog hooks, installed when the
** library loads.
*/
#include <cstring>
#include <string>

#include "cmdo_dialogs.h"
#include "data_types.h"
#include "finger.h"
#include "program_dialogs.h"
#include "text_transfer.h"
#include "ui/own_dialogs.h"
#include "value_text.h"

namespace {

constexpr SInt16 kOK = 1;
constexpr SInt16 kTextTransferTexts = 1008;

/* 'DCmd' 1012. */
constexpr SInt16 kImportDialog = 1012;
constexpr SInt16 kImportSpace = 5, kImportComma = 6, kImportFixedCount = 7, kImportExtra = 8;
constexpr SInt16 kImportExtraText = 9, kImportCountText = 10;
constexpr SInt16 kImportNumbersAsLevels = 11, kImportTextsNotLevels = 12, kImportStrict = 13;
constexpr SInt16 kCountNotANumberItem = 6;

/* 'DCmd' 1013: the separator radios 5 to 8 follow the separator kinds. */
constexpr SInt16 kExportDialog = 1013;
constexpr SInt16 kExportFirstSeparator = 5, kExportOwnSeparator = 8, kExportOwnText = 9;
constexpr SInt16 kExportNames = 10, kExportWrap = 11, kExportLevelNumbers = 12;
constexpr SInt16 kExportCR = 14, kExportCRLF = 15;
constexpr SInt16 kOwnSeparatorMissingItem = 22;

/* A one-character field: its first character, 0 when empty. */
UInt8 FirstCharacter(ObjectID dialog, SInt16 item) {
  const std::string text = nbdialogs::FieldText(dialog, item);
  return text.empty() ? 0 : UInt8(text[0]);
}

std::string CharacterText(UInt8 c) { return c == 0 ? std::string() : std::string(1, char(c)); }

/* The values-per-row field as a 32-bit whole number; false for anything
   else (an empty field and the missing-value symbols included). */
bool ReadValuesPerRow(ObjectID dialog, SInt32* count) {
  Str255 text;
  GetUserEnteredText(dialog, kImportCountText, text);
  Finger f;
  ClearFinger(&f);
  const bool read = text[0] > 0 && DoStatEdits(text, kLongType, 0, &f) == kValueRead && !IsMissing(&f);
  if (read) std::memcpy(count, f.value, sizeof *count);
  DisposeFinger(&f);
  return read;
}

UInt8 ImportHandler(SInt16 event, intptr_t item, CmdoDialogState, ObjectID dialog) {
  if (event != kCmdoButtonHit || item != kOK) return event == kCmdoButtonHit ? 0 : 1;
  SInt32 count = 0;
  if (DlgGetCheckBox(GetCmdoDialogStateHdl(dialog), kImportFixedCount) != 0 && !ReadValuesPerRow(dialog, &count)) {
    nbdialogs::StopAlertWithText(kTextTransferTexts, kCountNotANumberItem);
    (void)DlgSelectEditText(dialog, kImportCountText);
    return 1;
  }
  return 0;
}

UInt8 ExportHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  if (event != kCmdoButtonHit || item != kOK) return event == kCmdoButtonHit ? 0 : 1;
  /* A separator of no character would put NUL bytes into the text. */
  if (DlgGetRadioButton(state, kExportOwnSeparator) && FirstCharacter(dialog, kExportOwnText) == 0) {
    nbdialogs::StopAlertWithText(kTextTransferTexts, kOwnSeparatorMissingItem);
    (void)DlgSelectEditText(dialog, kExportOwnText);
    return 1;
  }
  return 0;
}

void ShowImportOptions(ObjectID d, const TextImportOptions& o) {
  DlgSetCheckBox(d, kImportSpace, o.spaceDelimits != 0);
  DlgSetCheckBox(d, kImportComma, o.commaDelimits != 0);
  DlgSetCheckBox(d, kImportFixedCount, o.fixedCount != 0);
  DlgSetCheckBox(d, kImportExtra, o.extraDelimiter != 0);
  DlgSetCheckBox(d, kImportNumbersAsLevels, o.numbersAsLevels != 0);
  DlgSetCheckBox(d, kImportTextsNotLevels, o.textsNotLevels != 0);
  DlgSetCheckBox(d, kImportStrict, o.strictTyping != 0);
  nbdialogs::SetFieldText(d, kImportExtraText, CharacterText(o.extraDelimiter));
  if (o.fixedCount != 0 || o.valuesPerRow != 0) SetUserEnteredLong(d, kImportCountText, o.valuesPerRow);
}

void ReadImportOptions(ObjectID d, TextImportOptions* o) {
  CmdoDialogState s = GetCmdoDialogStateHdl(d);
  o->spaceDelimits = DlgGetCheckBox(s, kImportSpace) != 0;
  o->commaDelimits = DlgGetCheckBox(s, kImportComma) != 0;
  o->fixedCount = DlgGetCheckBox(s, kImportFixedCount) != 0;
  if (o->fixedCount) ReadValuesPerRow(d, &o->valuesPerRow);
  o->extraDelimiter = DlgGetCheckBox(s, kImportExtra) != 0 ? FirstCharacter(d, kImportExtraText) : 0;
  o->numbersAsLevels = DlgGetCheckBox(s, kImportNumbersAsLevels) != 0;
  o->textsNotLevels = DlgGetCheckBox(s, kImportTextsNotLevels) != 0;
  o->strictTyping = DlgGetCheckBox(s, kImportStrict) != 0;
}

void ShowExportOptions(ObjectID d, const TextExportOptions& o) {
  const UInt32 kind = o.separator <= kExportSeparatorOwn ? o.separator : kExportSeparatorTab;
  DlgSetRadioButton(d, SInt16(kExportFirstSeparator + SInt16(kind)));
  nbdialogs::SetFieldText(d, kExportOwnText, CharacterText(kind == kExportSeparatorOwn ? o.ownSeparator : 0));
  DlgSetCheckBox(d, kExportNames, o.namesLine != 0);
  DlgSetCheckBox(d, kExportWrap, o.wrapTexts != 0);
  DlgSetCheckBox(d, kExportLevelNumbers, o.levelNumbers != 0);
  DlgSetRadioButton(d, o.lineEnd == kExportLineEndCR ? kExportCR : kExportCRLF);
}

void ReadExportOptions(ObjectID d, TextExportOptions* o) {
  CmdoDialogState s = GetCmdoDialogStateHdl(d);
  o->separator = UInt32(GetGroupsSetButton(s, kExportFirstSeparator) - kExportFirstSeparator);
  o->ownSeparator = o->separator == kExportSeparatorOwn ? FirstCharacter(d, kExportOwnText) : 0;
  o->namesLine = DlgGetCheckBox(s, kExportNames) != 0;
  o->wrapTexts = DlgGetCheckBox(s, kExportWrap) != 0;
  o->levelNumbers = DlgGetCheckBox(s, kExportLevelNumbers) != 0;
  o->lineEnd = DlgGetRadioButton(s, kExportCR) ? kExportLineEndCR : kExportLineEndCRLF;
}

/* A dialog over a copy the caller hands in, which takes the choices on OK. */
template <class Options>
OSErr RunOptionsDialog(SInt16 number, CmdoHandlerProc handler, Options* options,
                       void (*show)(ObjectID, const Options&), void (*read)(ObjectID, Options*)) {
  if (options == nullptr) return paramErr;
  nbdialogs::OwnedDialog dialog(number, handler);
  if (dialog.status() != kOMDone) return OSErr(dialog.status());
  show(dialog.id(), *options);
  if (dialog.RunModal() != kOK) return kTextTransferStopped;
  read(dialog.id(), options);
  return noErr;
}

}  // namespace

extern "C" {

OSErr RunTextImportOptionsDialog(TextImportOptions* options) {
  return RunOptionsDialog(kImportDialog, ImportHandler, options, ShowImportOptions, ReadImportOptions);
}

OSErr RunTextExportOptionsDialog(TextExportOptions* options) {
  return RunOptionsDialog(kExportDialog, ExportHandler, options, ShowExportOptions, ReadExportOptions);
}
}
