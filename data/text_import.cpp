/*
** Text import: delimited text becomes new data columns.
**
** One engine (ImportTextStream) serves the file import and the paste. The
** scan gathers, per column, counts of texts, missing fields, dates and
** currency amounts, the range of small whole numbers, the largest count of
** decimals and up to 255 distinct texts; from those it decides each
** column's type, makes category columns for nominal columns (a column whose
** levels are all among another's shares that one's category column) and
** creates the columns. The scan also keeps what the quick readers made of
** each field and the texts that may still be needed, so the storing pass
** fills each column's data block from those, without reading the input
** again; only when a column's type needs a text the scan let go does the
** storing pass read the stream a second time and parse every field once
** more. Each data block is handed to its column whole: a million-row
** column costs no message per row.
**
** Values that do not read as their column's type are left missing and
** counted; the count is shown once at the end of an import, so no value is
** lost without a word. On any failure every column and category column made
** so far is disposed: the caller receives all columns or none.
**
** Plain numbers are read by the quick readers of text_import_reader.cpp;
** they accept exactly the texts the general value parser takes as numbers
** in the forms they handle and give the same values (correctly rounded), so
** everything else goes through DoStatEdits.
**
** This file runs the passes and holds the exported calls; the passes
** themselves live in the files text_import_engine.h names.
*/
#include "data/text_import_engine.h"

using namespace nbtext_import;

namespace {

SInt32 gUnreadValues = 0;
SInt32 gReplacedCharacters = 0;
bool gReadAsWindows = false;
SInt32 gNulFields = 0;
Str255 gKeptAsText = {0};

TextImportOptions FileDefaults() {
  TextImportOptions o{};
  o.textsNotLevels = 1;
  o.namesLine = 1;
  return o;
}

TextImportOptions gImportOptions = FileDefaults();

}  // namespace

namespace nbtext_import {

void Importer::Release(bool keepMade) {
  ReleaseDirectRefs();
  ReleaseDirectCells();
  for (ImportColumn& c : columns_) {
    if (store_ != nullptr) SSDisposeStringList(store_, &c.levelCount, &c.levelList);
  }
  columns_.clear();
  if (store_ != nullptr) SSDispose(&store_);
  if (!keepMade) {
    for (ObjectID v : made_) {
      if (OMObjectIsReallyHere(v)) OMDisposeObject(&v);
    }
    for (ObjectID v : categories_) {
      if (OMObjectIsReallyHere(v)) OMDisposeObject(&v);
    }
  }
  made_.clear();
  categories_.clear();
}

/* The tables the scan looks fields up in, made once from the settings. */
void Importer::PrepareTables() {
  document_ = OMGetObjectDocument(stream_);
  acceptInferred_ = AcceptDoubtfulValues();
  GetMissingValueText(missingTexts_[0], kFalse);
  GetMissingValueText(missingTexts_[1], kTrue);
  for (const Str255& m : missingTexts_) {
    const UInt8 first[2] = {1, m[1]};
    for (int c = 0; m[0] > 0 && c < 256; ++c) {
      const UInt8 one[2] = {1, UInt8(c)};
      missingStarts_[c] = missingStarts_[c] || EqualIgnoringCase(one, first);
    }
  }
  decimalChar_ = nbtext_import::LocalDecimalChar();
  if (const FormulaNumberFormat* format = GetFormulaNumberFormat(); format->enabledScripts <= 1) {
    for (int c = '0'; c <= '9'; ++c) numberChars_[c] = true;
    for (UInt8 c : {'+', '-', '.', 'e', 'E', ' ', '\t'}) numberChars_[c] = true;
    numberChars_[format->decimalChar] = numberChars_[format->thousandsChar] = true;
    numberCharsKnown_ = true;
    MakeCurrencyChars();
  }
  for (UInt32 type : {kShortType, kLongType, kExtendedType}) {
    Finger missing;
    ClearFinger(&missing);
    missing.type = type;
    ReturnMissing(&missing);
    std::memcpy(missingCells_[NumberRank(type)], missing.value, size_t(VariableElementWidth(type)));
  }
}

/* The input made ready to cut: one thread finds a file's character set by
   reading it through; a spread scan reads a file that needs no converting
   in parts (its pieces read their own), anything else whole first. */
OMStatus Importer::OpenInput(bool spread) {
  const SInt64 length = SInt64(options_.inputLength);
  if (!spread) {
    ProgressPass(ImportPass::kRead, length);
    return reader_.ChooseCharacterSet();
  }
  /* The kernel clears each fresh page at its first touch: touched side by
     side first, the input's pages are not cleared one by one by the read. */
  const auto touch = [this](UInt8* block, size_t bytes) {
    constexpr size_t kPage = 4096;
    constexpr size_t kTouchedAtOnce = size_t(8) << 20;
    RunOnThreads(
        threads_, (bytes + kTouchedAtOnce - 1) / kTouchedAtOnce,
        [block, bytes](size_t task, const std::atomic<bool>&) {
          const size_t end = std::min(bytes, (task + 1) * kTouchedAtOnce);
          for (size_t at = task * kTouchedAtOnce; at < end; at += kPage) block[at] = 0;
        },
        Stopped);
  };
  const auto parallel = [this](size_t count, const std::function<void(size_t)>& task) {
    return RunOnThreads(
        threads_, count, [&task](size_t k, const std::atomic<bool>&) { task(k); }, Stopped);
  };
  /* Looked at later, a file read in parts has nothing read here. */
  if (!checkLater_) ProgressPass(ImportPass::kRead, length);
  bool inParts = false;
  OMStatus status = reader_.OpenParts(parallel, &inParts, checkLater_);
  if (status == noErr && !inParts) {
    /* Read, then looked at for bytes past ASCII. */
    ProgressPass(ImportPass::kRead, 2 * length);
    status = reader_.LoadWhole(touch, parallel);
  }
  return status;
}

OMStatus Importer::Run(SInt32* count, Handle* columns) {
  ProgressAttempt();
  PrepareTables();
  if ((store_ = SSCreate()) == nullptr) return memFullErr;
  threads_ = PlannedThreads();
  /* Line ends are delimiters under a fixed count of values per row, so a
     row's start can only be found from the input's start. */
  const bool spread = maySpread_ && threads_ > 1 && !options_.fixedCount &&
                      SInt64(options_.inputLength) >= gScanPlan.smallestInput;
  OMStatus status = OpenInput(spread);
  /* Without the memory to hold the input whole, one thread reads it in
     blocks. */
  if (spread && status == memFullErr) {
    oneThreadAsked_ = true;
    return status;
  }
  if (status == noErr) status = reader_.Rewind();
  if (status == noErr) status = CheckFirstRowWidth();
  if (status == noErr && options_.namesLine) status = ReadNames(&namesLine_);
  if (status == noErr && !namesLine_) {
    /* Names dropped: the first row is read again as data. */
    for (ImportColumn& c : columns_) SSDisposeStringList(store_, &c.levelCount, &c.levelList);
    columns_.clear();
  }
  if (status == noErr) status = spread ? ScanSpread(threads_) : Scan();
  /* Counted once: the storing pass may read the input again. */
  replaced_ = reader_.Replaced();
  readAsWindows_ = reader_.ReadsWindows();
  if (status == noErr) {
    ProgressPass(ImportPass::kDecide, SInt64(columns_.size()));
    DecideTypes();
    CheckNamesLine();
    status = MakeCategories();
  }
  if (status == noErr) status = MakeColumns();
  if (status == noErr) status = StoreValues();
  if (status == noErr) TellKeptAsText(keptAsText_);
  Handle ids = nullptr;
  if (status == noErr) {
    ids = NewHandleClear(Size(made_.size() * sizeof(ObjectID)));
    if (ids == nullptr) {
      status = memFullErr;
    } else if (!made_.empty()) {
      std::memcpy(*ids, made_.data(), made_.size() * sizeof(ObjectID));
    }
  }
  if (status != noErr) return status;
  *count = SInt32(made_.size());
  *columns = ids;
  Release(true);
  return noErr;
}

}  // namespace nbtext_import

namespace {

/* A count the import tells the user once, in the text of `item`. */
void ShowImportCount(SInt16 item, SInt32 count) {
  if (count <= 0) return;
  Str255 text, number;
  GetIndString(text, kImportTexts, item);
  if (text[0] == 0) return;
  NumToString(count, number);
  ParamTextInPlace(text, number, nullptr, nullptr, nullptr);
  nbhooks::AlertHint(text[0], text + 1);
}

/* A data set made from a text file is named after the file. */
void NameImportedDataSet(ObjectID dataSet, ObjectID stream) {
  Str255 name, file;
  GetIndString(name, kImportTexts, kDataSetNameItem);
  OMGetNameString(stream, file);
  if (name[0] == 0) std::memcpy(name, file, size_t(file[0]) + 1);
  else ParamTextInPlace(name, file, nullptr, nullptr, nullptr);
  OMSetNameString(dataSet, name);
}

void ShowUnreadValues(SInt32 unread) { ShowImportCount(kUnreadValuesItem, unread); }

void ShowKeptAsText() {
  if (gKeptAsText[0] > 0) nbhooks::AlertHint(gKeptAsText[0], gKeptAsText + 1);
}

OMStatus RunImport(ObjectID stream, SInt32* count, Handle* columns, TextImportOptions* options, bool fromFile) {
  *count = 0;
  *columns = nullptr;
  gUnreadValues = 0;
  gReplacedCharacters = 0;
  gReadAsWindows = false;
  gNulFields = 0;
  gKeptAsText[0] = 0;
  SInt32 length = 0;
  OMStatus status = ReturnStreamLength(stream, &length);
  if (status != noErr) return status;
  options->inputLength = UInt32(length);
  SignalStart();
  {
    std::unique_ptr<nbdsf::FileProgress> window;
    if (fromFile) {
      window = std::make_unique<nbdsf::FileProgress>(kImportTexts, kImportProgressItem, kImportBarUnits);
      ProgressStart(window.get());
    }
    bool maySpread = true, checkLater = true;
    for (;;) {
      Importer importer(stream, options, fromFile, maySpread, checkLater);
      status = importer.Run(count, columns);
      gUnreadValues = importer.Unread();
      gReplacedCharacters = importer.Replaced();
      gReadAsWindows = importer.ReadAsWindows();
      gNulFields = importer.NulFields();
      std::memcpy(gKeptAsText, importer.KeptAsText(), size_t(importer.KeptAsText()[0]) + 1);
      if (importer.CheckFirstAsked() && checkLater) {
        checkLater = false;
      } else if (importer.OneThreadAsked() && maySpread) {
        maySpread = false;
      } else {
        break;
      }
    }
    if (status == noErr) ProgressFinish();
    ProgressEnd();
  }
  SignalEnd();
  return status;
}

}  // namespace

extern "C" {

void InitTextImportOptions(void) { gImportOptions = FileDefaults(); }
void GetTextImportOptions(TextImportOptions* options) { *options = gImportOptions; }

void GetPasteImportOptions(TextImportOptions* options) {
  *options = TextImportOptions{};
  options->strictTyping = 1;
  options->textsNotLevels = 1;
}

SInt32 TextImportUnreadValues(void) { return gUnreadValues; }
SInt32 TextImportReplacedCharacters(void) { return gReplacedCharacters; }
SInt32 TextImportNulFields(void) { return gNulFields; }
Boolean TextImportReadAsWindows(void) { return gReadAsWindows ? kTrue : kFalse; }
void TextImportKeptAsText(StringPtr notice) { std::memcpy(notice, gKeptAsText, size_t(gKeptAsText[0]) + 1); }

OMStatus ImportTextStream(ObjectID stream, SInt32* count, Handle* columns, TextImportOptions* options) {
  if (count == nullptr || columns == nullptr || options == nullptr) return paramErr;
  OMStatus status = RunImport(stream, count, columns, options, false);
  if (status == noErr) {
    ShowImportCount(kNulFieldsItem, gNulFields);
    ShowKeptAsText();
    ShowUnreadValues(gUnreadValues);
  }
  return status;
}

OMStatus ImportTextFileWithOptions(ObjectID dataSet, const TextImportOptions* options) {
  if (options == nullptr || ReturnDataSetPtr(dataSet) == nullptr) return paramErr;
  ObjectID stream = 0;
  OMStatus status = GetDocumentsDataStream(OMGetObjectDocument(dataSet), &stream);
  if (status != noErr) return status;
  if (stream == 0) return paramErr;
  NameImportedDataSet(dataSet, stream);
  TextImportOptions running = *options;
  SInt32 count = 0;
  Handle columns = nullptr;
  status = RunImport(stream, &count, &columns, &running, true);
  if (status == kTooManyColumns) {
    /* Told here with the file's name; answered as a stopped import, which
       the open reports no further. */
    Str255 text, file;
    GetIndString(text, kImportTexts, kTooManyColumnsItem);
    OMGetNameString(stream, file);
    ParamTextInPlace(text, file, nullptr, nullptr, nullptr);
    nbhooks::AlertHint(text[0], text + 1);
    return kTextTransferStopped;
  }
  if (status != noErr) return status;
  ShowImportCount(kReplacedCharactersItem, gReplacedCharacters);
  if (gReadAsWindows) {
    /* Said, so that a file that mixes character sets is not taken as read right. */
    Str255 text;
    GetIndString(text, kImportTexts, kReadAsWindowsItem);
    if (text[0] > 0) nbhooks::AlertHint(text[0], text + 1);
  }
  ShowImportCount(kNulFieldsItem, gNulFields);
  ShowKeptAsText();
  ShowUnreadValues(gUnreadValues);
  status = TackVariablesOntoDataSet(dataSet, count, columns, kBeforeInputColumn);
  if (status != noErr) {
    for (SInt32 i = 0; i < count; ++i) {
      ObjectID v = reinterpret_cast<ObjectID*>(*columns)[i];
      if (OMObjectIsReallyHere(v)) OMDisposeObject(&v);
    }
  }
  DisposeHandle(columns);
  return status;
}

/* Whether the name of the data set's file ends in `suffix`, in any case. */
static bool StreamNameEndsIn(ObjectID dataSet, const char* suffix) {
  ObjectID stream = 0;
  if (GetDocumentsDataStream(OMGetObjectDocument(dataSet), &stream) != noErr || stream == 0) return false;
  Str255 file;
  OMGetNameString(stream, file);
  const size_t n = std::strlen(suffix);
  if (file[0] < n) return false;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = file[file[0] - n + 1 + i];
    if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != static_cast<unsigned char>(suffix[i])) return false;
  }
  return true;
}

/* The imported set is named after the file it came from. */
static void NameAfterStream(ObjectID dataSet) {
  ObjectID stream = 0;
  if (GetDocumentsDataStream(OMGetObjectDocument(dataSet), &stream) != noErr || stream == 0) return;
  Str255 file, name;
  OMGetNameString(stream, file);
  if (file[0] == 0) return;
  GetIndString(name, kImportTexts, kDataSetNameItem);
  ParamTextInPlace(name, file, nullptr, nullptr, nullptr);
  if (name[0] != 0) OMSetNameString(dataSet, name);
}

/* The dialog edits a copy: a cancelled dialog leaves the program-wide
   options as they were. */
OMStatus ImportTextFile(ObjectID dataSet) {
  TextImportOptions chosen = gImportOptions;
  /* A file named as comma-separated starts with commas as delimiters, and
     one named as tab-separated with tabs alone, whatever the last import
     left in the options. */
  if (StreamNameEndsIn(dataSet, ".csv")) chosen.commaDelimits = 1;
  if (StreamNameEndsIn(dataSet, ".tsv") || StreamNameEndsIn(dataSet, ".tab")) {
    chosen.commaDelimits = 0;
    chosen.spaceDelimits = 0;
    chosen.extraDelimiter = 0;
  }
  const OSErr status = nbhooks::TextImportOptionsDialog(&chosen);
  if (status != noErr) return status;
  gImportOptions = chosen;
  NameAfterStream(dataSet);
  return ImportTextFileWithOptions(dataSet, &gImportOptions);
}

OMStatus ParseClipboardTextIntoVariables(ObjectID clipboard, SInt32* count, Handle* columns) {
  if (count == nullptr || columns == nullptr) return paramErr;
  *count = 0;
  *columns = nullptr;
  Handle text = nullptr;
  Boolean copy = kFalse;
  OMStatus status = nbhooks::ClipboardText(clipboard, &text, &copy);
  if (status != noErr || text == nullptr || GetHandleSize(text) == 0) {
    if (copy && text != nullptr) DisposeHandle(text);
    return kTextImportNoText;
  }
  ObjectID file = OMNewObject(kTMemoryFileClass, 0);
  ObjectID stream = file == 0 ? 0 : OMNewObject(kTStreamClass, 0);
  if (stream == 0) {
    if (file != 0) OMDisposeObject(&file);
    if (copy) DisposeHandle(text);
    return memFullErr;
  }
  status = MemoryFileAdoptHandle(file, text);
  if (status == noErr) status = StreamRedirect(stream, file);
  if (status == noErr) {
    TextImportOptions options;
    GetPasteImportOptions(&options);
    status = ImportTextStream(stream, count, columns, &options);
  }
  /* The text goes back to its owner before the memory file is disposed. */
  SInt32 length = 0;
  Handle back = nullptr;
  MemoryFileDetachHandle(file, &length, &back);
  OMDisposeObject(&stream);
  if (OMObjectIsReallyHere(file)) OMDisposeObject(&file);
  if (copy && back != nullptr) DisposeHandle(back);
  return status;
}
}
