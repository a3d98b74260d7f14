/*
** What the text import's files share: the field reader that cuts a stream
** of delimited text into fields and rows, and the quick readers of plain
** numbers that spare the general value parser its work on the common
** fields.
*/
#ifndef NB_DATA_TEXT_IMPORT_INTERNAL_H
#define NB_DATA_TEXT_IMPORT_INTERNAL_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/text_scan_internal.h"
#include "platform/files/fork_reader.h"
#include "platform/memory/memory.h"
#include "text_transfer.h"

namespace nbtext_import {

/* Bytes read from the stream at a time. */
constexpr SInt32 kReadBlock = 1 << 18;

struct ImportField {
  Str255 text;   /* at most 255 characters, spaces trimmed at both ends */
  SInt32 column; /* 1-based */
  bool rowEnd;   /* the field was the last of its row */
  bool quoted;
  bool nul;      /* it held a zero byte: read as empty */
};

/* What a field of plain characters reads as, taken straight from the
   input by FieldReader::NextQuickNumber. */
enum class QuickKind : UInt8 { kNone, kWhole, kReal };
struct QuickValue {
  SInt32 whole = 0;   /* kWhole: as QuickInteger reads it */
  double real = 0;    /* kReal: as QuickReal reads it, not a whole number */
  SInt16 decimals = 0;
};
struct QuickField {
  QuickKind kind = QuickKind::kNone;
  QuickValue value;
  UInt32 length = 0; /* its characters */
  SInt32 column = 0; /* 1-based */
  bool rowEnd = false;
};

/*
** Fields and rows of delimited text. A tab always ends a field; a run of
** spaces, a comma and one extra character do when the options say so; line
** ends end the row (or, with a fixed count of values per row, the field).
** A field that starts with a straight double quote runs to the closing
** quote, taking delimiters and line ends with it; a doubled quote inside
** stands for one quote. Empty lines vanish; two delimiters in a row give an
** empty field between them.
*/
class FieldReader {
 public:
  FieldReader(ObjectID stream, const TextImportOptions& options, bool fromFile);
  FieldReader(const FieldReader&) = delete;
  FieldReader& operator=(const FieldReader&) = delete;
  ~FieldReader();

  /* A file's character set, decided once before the first field: UTF-8
     when the file starts with its byte order mark or when every byte above
     127 belongs to a valid UTF-8 sequence, else Windows-1252. Text that
     does not come from a file is the program's own already. */
  OMStatus ChooseCharacterSet();
  bool ReadsUtf8() const { return utf8_; }
  /* A file read as Windows-1252: bytes past ASCII, not UTF-8 throughout. */
  bool ReadsWindows() const { return fromFile_ && !utf8_; }
  /* Characters of a UTF-8 file that the program's character set lacks (or
     bytes of a marked file that are no UTF-8), each read as
     kNoFormReplacement; counted over the last pass through the input. */
  SInt32 Replaced() const { return replaced_; }
  /* Back to the start of the stream and of the first row. */
  OMStatus Rewind();
  /* The next field: noErr, eofErr when the input holds no more fields,
     memFullErr for a word too long to take, or a stream error. */
  OMStatus Next(ImportField* field);
  /* Bytes of the stream consumed so far. */
  SInt64 Position() const { return consumed_ + SInt64(pos_); }
  /* NextQuickNumber may take numbers written with this decimal character
     (when none of a number's characters is a separator here). */
  void AllowQuickNumbers(UInt8 decimalChar);
  /* The next field in one pass over its characters, when it is a plain
     number that stands whole in the block read and that QuickInteger or
     QuickReal (whole numbers refused) would take from its text, "-0" left
     out, and its first character is not one `refused` marks: its value,
     column and row end; anything else leaves the reader where it was
     (false), for Next. */
  bool NextQuickNumber(const bool refused[256], QuickField* field);

  /* The whole input read into memory and converted to the program's
     characters (the character set chosen as above), after which the reader
     cuts from there: fields can then be cut from any row start, by several
     readers at once. Counts the replaced characters of the whole input.
     `parallel(count, task)` runs task(0) .. task(count - 1) side by side
     and answers false when the user stopped it: a stream over a file on
     disk is read in parts that way, straight into the place each part
     goes, and looked at for bytes to convert likewise. Any other stream is
     read in order, into memory given to `prepare` first. */
  OMStatus LoadWhole(const std::function<void(UInt8*, size_t)>& prepare,
                     const std::function<bool(size_t, const std::function<void(size_t)>&)>& parallel);
  /* The input read in parts instead, when it is a file on disk whose
     bytes need no converting (plain ASCII, or anything when the text does
     not come from a file): each reader over it reads its own blocks of the
     file by positional reads. `*opened` false (and the stream is read as
     before) when the stream is no such file or the file has other bytes.
     `parallel` as for LoadWhole. With `checkLater` a file's bytes are not
     looked at here: the caller looks at them (CheckParts, or the counts of
     CountRows) before it cuts any field, and reads the file again from the
     start when they are not plain. */
  OMStatus OpenParts(const std::function<bool(size_t, const std::function<void(size_t)>&)>& parallel, bool* opened,
                     bool checkLater = false);
  /* Whether a file read in parts has bytes no one has looked at yet. */
  bool Unchecked() const { return unchecked_; }
  /* The file's bytes looked at side by side: `*plain` false when one is
     past ASCII (or a part cannot be read whole). */
  OMStatus CheckParts(const std::function<bool(size_t, const std::function<void(size_t)>&)>& parallel, bool* plain);
  /* Whether the bytes [from, to) of a file read in parts are plain ASCII
     (false when they cannot be read). */
  bool PartsPlain(size_t from, size_t to) const;
  /* The file's bytes found plain by the caller. */
  void MarkChecked() { unchecked_ = false; }
  bool InParts() const { return parts_.fd >= 0; }
  /* The bytes of the input held whole or read in parts. */
  size_t InputSize() const { return memory_ != nullptr ? memorySize_ : size_t(std::max<SInt64>(parts_.length, 0)); }
  /* Where the next row can start at or after `p`: line ends and zero bytes
     skipped. */
  size_t SkipGap(size_t p) const;
  /* The place after the first line feed at or after `at`; SIZE_MAX when
     there is none. */
  size_t LineStartAfter(size_t at) const;
  /* The rows a cut finds in [from, to) when no quote stands there; false
     when one does (or the file no longer holds the bytes). `*high` tells
     whether a byte past ASCII stands in a file read in parts. */
  bool CountRows(size_t from, size_t to, size_t* rows, bool* high) const;
  /* A reader over the converted input of another (held whole or read in
     parts), from the row start at `position` (line ends there are skipped
     as at the input's start). */
  void ReadFrom(const FieldReader& whole, size_t position);
  /* Line ends and zero bytes at the reader's place passed over; answers
     the place. */
  size_t SkipGapHere();
  /* A part of the file read short: the file changed while it was read. */
  bool ReadShort() const { return readShort_; }
  bool InMemory() const { return memory_ != nullptr; }
  /* The input held whole let go, when nothing will cut it again. */
  void ReleaseWhole() {
    whole_.reset();
    memory_ = data_ = nullptr;
    memorySize_ = pos_ = end_ = 0;
    eof_ = true;
  }
  const UInt8* Memory() const { return memory_; }
  size_t MemorySize() const { return memorySize_; }

 private:
  enum Kind : UInt8 { kContent, kDelimiter, kLineEnd, kQuote, kNul, kBlank };
  OMStatus Fill();
  /* The UTF-8 in buffer_[0, n) as the program's characters, in place; a
     sequence cut by the block's end is kept for the next block unless
     `last`. Answers the count of characters. */
  size_t DecodeUtf8Block(UInt8* b, size_t n, bool last, bool atStart);
  /* The next byte without taking it; -1 at the end of input. */
  int Peek();
  bool ReadPlainBody(ImportField* field);
  OMStatus ReadBody(ImportField* field);
  bool ReadPlainSeparator(ImportField* field);
  void ReadSeparators(ImportField* field);
  void Append(ImportField* field, UInt8 c);

  ObjectID stream_;
  TextImportOptions options_;
  bool fromFile_;
  bool utf8_ = false;
  /* The start of a UTF-8 sequence the last block cut, and its length. */
  UInt8 carry_[4] = {};
  size_t carried_ = 0;
  SInt32 replaced_ = 0;
  Kind kinds_[256];
  nbtext_scan::ByteSet stops_; /* the bytes that end a field's plain characters */
  std::vector<UInt8> buffer_;
  /* The bytes cut: the block buffer, or the whole input in memory. */
  const UInt8* data_ = nullptr;
  std::unique_ptr<UInt8[]> whole_;
  /* The file read in parts (this reader's own), or the one a piece's
     reader reads from, and where its bytes end. */
  PlatformForkReader parts_;
  bool unchecked_ = false;
  const PlatformForkReader* partsFrom_ = nullptr;
  bool readShort_ = false;
  const UInt8* memory_ = nullptr;
  size_t memorySize_ = 0;
  size_t pos_ = 0;
  size_t end_ = 0;
  SInt64 consumed_ = 0;
  bool eof_ = false;
  bool lastBlock_ = false;
  OMStatus error_ = noErr;
  bool quickNumbers_ = false;
  UInt8 decimalChar_ = '.';
  bool rowEnded_ = true;
  bool started_ = false;
  /* The field being read lost characters past the longest kept: those
     characters, when the walk took them. */
  bool cut_ = false;
  std::string cutTail_;
  SInt32 column_ = 0;
};

/*
** How the scan of a large input is spread over threads: at most `threads`
** and never more than the processor has (0: as many as it has; 1: the
** scan stays on one thread), in
** pieces of at least `pieceBytes`, for inputs of at least `smallestInput`
** bytes. Every spread gives the columns of one thread.
*/
struct ScanThreads {
  int threads;
  size_t pieceBytes;
  SInt64 smallestInput;
};
ScanThreads DefaultScanThreads();
void SetScanThreads(const ScanThreads& plan);
/* Called when a large input's length has been taken (and, for a file read
   in parts, found to be the file's) and before any of it is read (for tests
   that change the file under the import); empty for none. */
void SetBeforeWholeRead(std::function<void()> hook);

/*
** The rows a cut finds in a run of input without quotes, fed in order in
** as many spans as it comes in: the runs of bytes between line ends that
** hold anything but zero bytes (the cut drops zero bytes and makes no row
** of line ends alone; a run that ends the input is a row too). Feed
** answers false when a quote stands in the span: a quoted field may hold
** line ends, so only the cut itself can tell.
*/
class RowCounter {
 public:
  bool Feed(const UInt8* b, size_t n);
  size_t Rows() const { return count_ + (inRow_ ? 1 : 0); }
  /* A byte past ASCII was fed. */
  bool High() const { return high_; }

 private:
  size_t count_ = 0;
  bool high_ = false;
  /* The last byte that was not zero was neither a line end nor a quote. */
  bool inRow_ = false;
};

/*
** The progress window of an import from a file. Each pass of the import
** has its share of the bar, in the order the passes run; a pass fills its
** share as its units of work (bytes, rows, pieces or columns) are done, so
** the bar moves through every pass and never back. A pass that does not
** run leaves its share to the next, and an import run again (on one
** thread, or with the file looked at first) shares out what is left of
** the bar. Without a window (the paste) all of it is nothing but the stop
** poll.
*/
enum class ImportPass : int { kRead, kCount, kScan, kDecide, kStore };
/* A pass begins with `units` of work: the pass before it is done. */
void ProgressPass(ImportPass pass, SInt64 units);
/* More units of work of the pass that runs: counted from any thread. */
void ProgressAdd(SInt64 units);
/* The units of the pass done so far, told by the import's thread. */
void ProgressAt(SInt64 units);
/* On the import's thread: the bar moved to where the import stands, and
   whether the user asked to stop. Elsewhere, only the question. */
bool Stopped();
/* For tests: told as each pass begins, after the bar shows the pass
   before it done; empty for none. */
void SetProgressPassObserver(std::function<void(ImportPass)> observer);

/* What a character with no form in the program's character set is read as. */
constexpr UInt8 kNoFormReplacement = '?';

/* A plain number in [from, end): a whole number as QuickInteger takes it,
   or else one QuickReal takes that is no whole number (a decimal character
   or an exponent); kNone for anything else. */
QuickKind QuickNumber(const UInt8* from, const UInt8* end, UInt8 decimalChar, QuickValue* value);
/* A plain decimal number: optional sign, digits with at most one point,
   optional exponent; with the local decimal character. Fills the value and
   the digits after the point; false for anything else, and for digits
   alone (a whole number) unless `acceptWhole`. */
bool QuickReal(const UInt8* text, UInt8 decimalChar, double* value, SInt16* decimals, bool acceptWhole = true);
UInt8 LocalDecimalChar();
/* A whole number that fits a long, with an optional sign. Inline, as the
   scan asks it of nearly every field. */
inline bool QuickInteger(const UInt8* text, SInt32* value) {
  constexpr int kMostDigits = 10;
  constexpr SInt64 kLargestLong = 2147483647;
  int i = 1;
  const int n = text[0];
  bool negative = false;
  if (i <= n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const int digits = n - i + 1;
  if (digits < 1 || digits > kMostDigits) return false;
  SInt64 v = 0;
  for (; i <= n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  /* The smallest long is its missing value, so the range is symmetric. */
  if (v > kLargestLong) return false;
  *value = SInt32(negative ? -v : v);
  return true;
}

/* Whether the text holds any digit (a date or an amount always does). */
inline bool HasDigit(const UInt8* text) {
  for (int i = 1; i <= text[0]; ++i) {
    if (text[i] >= '0' && text[i] <= '9') return true;
  }
  return false;
}

}  // namespace nbtext_import

#endif
