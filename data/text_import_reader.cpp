/*
** The field reader of text import and the quick number readers.
**
** The reader takes the stream in blocks of a megabyte and walks it byte by
** byte through a table of character kinds made once from the options, so a
** field costs one pass over its bytes and no allocation. A file is
** converted block by block to the program's character set: from UTF-8 when
** it is UTF-8 (a byte order mark, or every byte above 127 part of a valid
** sequence: a text in a one-byte code page almost never is), else from
** Windows-1252. UTF-8 is decoded before the fields are cut, so the limits
** on a field count characters, not bytes.
**
** Cutting rules (the row logic the import's type detection relies on):
** - a field runs to the next delimiter or line end, or to the end of input;
**   spaces at both ends are trimmed (tabs are not); a field that holds a
**   zero byte reads as empty (no text holds one, and dropping it would join
**   its neighbours into another value) and says so, so the import counts
**   it; zero bytes among the separators (so also a line of nothing else)
**   are dropped, as the row count before the cut expects;
** - a straight double quote at the start of a field (after blanks) opens a
**   quoted field: delimiters and line ends inside it belong to it and a
**   doubled quote stands for one quote; what follows the closing quote up
**   to the next separator is appended;
** - after a field, the separators are read: a line end (or several, so
**   empty lines vanish) ends the row; a second delimiter is left for the
**   next field, which is then empty; a carriage return followed by a line
**   feed is one line end;
** - with a fixed count of values per row, line ends are delimiters and a
**   row ends after that many fields.
** A word however long is read as any field is, kept to its first 255
** characters: a long word in a file refuses no import. A number written
** out in more characters is kept as a shorter text of the same value (its
** double, correctly rounded from all its digits). One that no double
** holds, or a cut text that only looks like a number, would read as
** another number if cut: its kept text ends in an ellipsis, so it reads
** as no number (left missing in a number column, and counted).
*/
#include <fast_float/fast_float.h>

#include <algorithm>
#include <bit>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "data/text_import_internal.h"
#include "formula_tokenizer.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "platform/files/fork_reader.h"
#include "platform/text/charsets.h"
#include "platform/text/macroman.h"
#include "value_text.h"

namespace nbtext_import {

namespace {

constexpr UInt8 kQuoteChar = '"';
constexpr UInt8 kSpace = ' ';
constexpr int kEndOfInput = -1;
constexpr int kMaxFieldLength = 255;
using nbtext_scan::kCopySpan;
using nbtext_scan::FirstHighByte;
using nbtext_scan::kLongestSpannedCopy;
/* Whole numbers up to 2^53 and powers of ten up to 10^22 are exact in a
   double. */
constexpr UInt64 kExactUnits = UInt64(1) << 53;
constexpr int kExactPowers = 23;
/* Digits a 64-bit whole number takes without overflow. */
constexpr int kMostExactDigits = 19;
constexpr double kPowersOfTen[kExactPowers] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool IsBlankChar(int c) { return c == ' ' || c == 0x0B || c == 0x0C; }
bool IsDigitChar(int c) { return c >= '0' && c <= '9'; }


constexpr UInt8 kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
constexpr size_t kMarkLength = sizeof kByteOrderMark;

/* The length of the UTF-8 sequence a byte starts, 0 for a byte that starts
   none (a continuation byte, or a lead byte no valid sequence has). */
size_t SequenceLength(UInt8 lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

std::function<void()> gBeforeWholeRead;

}  // namespace

FieldReader::FieldReader(ObjectID stream, const TextImportOptions& options, bool fromFile)
    : stream_(stream), options_(options), fromFile_(fromFile) {
  for (int c = 0; c < 256; ++c) kinds_[c] = kContent;
  kinds_[0] = kNul;
  kinds_[kQuoteChar] = kQuote;
  for (int c : {int(' '), 0x0B, 0x0C}) kinds_[c] = options.spaceDelimits ? kDelimiter : kBlank;
  if (options.commaDelimits) kinds_[UInt8(',')] = kDelimiter;
  if (options.extraDelimiter != 0) kinds_[options.extraDelimiter] = kDelimiter;
  kinds_[UInt8('\t')] = kDelimiter;
  kinds_[UInt8('\r')] = kinds_[UInt8('\n')] = options.fixedCount ? kDelimiter : kLineEnd;
  bool stops[256];
  for (int c = 0; c < 256; ++c) stops[c] = kinds_[c] == kDelimiter || kinds_[c] == kLineEnd || kinds_[c] == kNul;
  stops_.Make(stops);
}

OMStatus FieldReader::ChooseCharacterSet() {
  utf8_ = false;
  if (!fromFile_) return noErr;
  OMStatus status = PositionStream(stream_, 0);
  if (status != noErr) return status;
  if (buffer_.empty()) buffer_.resize(size_t(kReadBlock) + kCopySpan);
  UInt8* b = buffer_.data();
  /* A sequence cut by a block's end is moved to the front of the next. */
  size_t kept = 0;
  bool first = true;
  bool valid = true;
  for (;;) {
    UInt32 got = 0;
    status = DataStreamReadCount(stream_, b + kept, UInt32(size_t(kReadBlock) - kept), &got);
    if (status != noErr && status != eofErr) return status;
    ProgressAdd(SInt64(got));
    if (Stopped()) return kTextTransferStopped;
    const size_t n = kept + got;
    if (first && n >= kMarkLength && std::memcmp(b, kByteOrderMark, kMarkLength) == 0) {
      utf8_ = true;
      break;
    }
    first = false;
    const bool last = got < UInt32(size_t(kReadBlock) - kept);
    size_t i = 0;
    kept = 0;
    while (valid) {
      i = size_t(FirstHighByte(b + i, b + n) - b);
      if (i >= n) break;
      const size_t length = SequenceLength(b[i]);
      if (!last && length > 0 && i + length > n) {
        kept = n - i;
        std::memmove(b, b + i, kept);
        break;
      }
      char32_t codePoint;
      size_t at = i;
      valid = length > 1 && nbtext::DecodeUtf8(std::string_view(reinterpret_cast<const char*>(b), n), &at, &codePoint);
      i = at;
    }
    if (!valid || last) break;
  }
  if (valid) utf8_ = true;
  return PositionStream(stream_, 0);
}

size_t FieldReader::DecodeUtf8Block(UInt8* b, size_t n, bool last, bool atStart) {
  const std::string_view all(reinterpret_cast<const char*>(b), n);
  size_t in = 0;
  size_t out = 0;
  /* The mark says what the file is and is no character of it. */
  if (atStart && n >= kMarkLength && std::memcmp(b, kByteOrderMark, kMarkLength) == 0) in = kMarkLength;
  while (in < n) {
    const size_t plain = size_t(FirstHighByte(b + in, b + n) - (b + in));
    if (plain > 0) {
      if (out != in) std::memmove(b + out, b + in, plain);
      in += plain;
      out += plain;
      if (in >= n) break;
    }
    const size_t length = SequenceLength(b[in]);
    if (!last && length > 0 && in + length > n) {
      carried_ = n - in;
      std::memcpy(carry_, b + in, carried_);
      break;
    }
    char32_t codePoint = 0;
    size_t at = in;
    UInt8 c = kNoFormReplacement;
    if (length > 1 && nbtext::DecodeUtf8(all, &at, &codePoint)) {
      if (!nbtext::UnicodeToMacRoman(codePoint, &c)) {
        c = kNoFormReplacement;
        ++replaced_;
      }
      in = at;
    } else {
      /* Only a marked file gets here: each stray byte stands for one
         character it could not be read as. */
      ++replaced_;
      ++in;
    }
    b[out++] = c;
  }
  return out;
}

OMStatus FieldReader::LoadWhole(const std::function<void(UInt8*, size_t)>& prepare,
                                const std::function<bool(size_t, const std::function<void(size_t)>&)>& parallel) {
  SInt32 length = 0;
  OMStatus status = ReturnStreamLength(stream_, &length);
  if (status != noErr) return status;
  if (gBeforeWholeRead) gBeforeWholeRead();
  if ((status = PositionStream(stream_, 0)) != noErr) return status;
  /* A span of room past the end for the reader's fixed-size copies, and
     room to find that the stream holds no more than it said. */
  size_t capacity = size_t(std::max<SInt32>(length, 0)) + 1;
  auto whole = std::unique_ptr<UInt8[]>(new (std::nothrow) UInt8[capacity + kCopySpan]);
  if (whole == nullptr) return memFullErr;
  PlatformAdviseHugePages(whole.get(), capacity);
  /* A file's parts read side by side, each by the thread that first
     touches its memory. A file that holds other than the length told (cut
     short or grown since) is read again in order, as it now is. */
  constexpr size_t kPart = size_t(4) << 20;
  const size_t parts = (size_t(std::max<SInt32>(length, 0)) + kPart - 1) / kPart;
  bool read = false;
  PlatformForkReader file;
  if (length > 0 && StreamOpenFileReader(stream_, &file) == noErr) {
    std::atomic<bool> whole_read{file.length == SInt64(length)};
    UInt8* to = whole.get();
    const bool finished = whole_read.load() && parallel(parts, [&](size_t k) {
      const size_t from = k * kPart;
      const size_t count = std::min(kPart, size_t(length) - from);
      if (PlatformForkReadAt(file, SInt64(from), to + from, count, nullptr) != noErr) whole_read.store(false);
      ProgressAdd(SInt64(count));
    });
    UInt8 more = 0;
    size_t past = 0;
    if (finished && whole_read.load()) PlatformForkReadAt(file, length, &more, 1, &past);
    read = finished && whole_read.load() && past == 0;
    PlatformCloseForkReader(&file);
    if (whole_read.load() && !finished) return kTextTransferStopped;
  }
  size_t n = read ? size_t(length) : 0;
  if (!read) {
    prepare(whole.get(), capacity);
    for (;;) {
      if (n == capacity) {
        const size_t grown = capacity * 2;
        auto bigger = std::unique_ptr<UInt8[]>(new (std::nothrow) UInt8[grown + kCopySpan]);
        if (bigger == nullptr) return memFullErr;
        PlatformAdviseHugePages(bigger.get(), grown);
        std::memcpy(bigger.get(), whole.get(), n);
        whole = std::move(bigger);
        capacity = grown;
      }
      const UInt32 wanted = UInt32(std::min<size_t>(capacity - n, size_t(1) << 24));
      UInt32 got = 0;
      status = DataStreamReadCount(stream_, whole.get() + n, wanted, &got);
      if (status != noErr && status != eofErr) return status;
      n += got;
      ProgressAdd(SInt64(got));
      if (got < wanted) break;
    }
  }
  /* Plain ASCII reads the same in every character set: nothing to convert,
     which the parts tell side by side. */
  bool plain = !fromFile_;
  if (fromFile_ && read) {
    std::atomic<bool> high{false};
    const UInt8* b = whole.get();
    plain = parallel(parts, [&](size_t k) {
      const UInt8* from = b + k * kPart;
      const UInt8* to = b + std::min(n, (k + 1) * kPart);
      if (!high.load(std::memory_order_relaxed) && nbtext_scan::FirstHighByte(from, to) != to) high.store(true);
      ProgressAdd(SInt64(to - from));
    }) && !high.load();
  }
  UInt8* b = whole.get();
  utf8_ = false;
  replaced_ = 0;
  if (fromFile_ && plain) {
    utf8_ = true;
  } else if (fromFile_) {
    if (n >= kMarkLength && std::memcmp(b, kByteOrderMark, kMarkLength) == 0) {
      utf8_ = true;
    } else {
      bool valid = true;
      for (size_t i = 0; valid;) {
        i = size_t(FirstHighByte(b + i, b + n) - b);
        if (i >= n) break;
        char32_t codePoint;
        size_t at = i;
        valid = SequenceLength(b[i]) > 1 &&
                nbtext::DecodeUtf8(std::string_view(reinterpret_cast<const char*>(b), n), &at, &codePoint);
        i = at;
      }
      utf8_ = valid;
    }
    if (utf8_) {
      n = DecodeUtf8Block(b, n, true, true);
    } else if (n > 0) {
      char* bytes = reinterpret_cast<char*>(b);
      ASI_AnsiToMacBuf(bytes, bytes, long(n), kASIPlainText);
    }
  }
  std::memset(b + n, 0, kCopySpan);
  whole_ = std::move(whole);
  memory_ = data_ = whole_.get();
  memorySize_ = n;
  return Rewind();
}

OMStatus FieldReader::OpenParts(const std::function<bool(size_t, const std::function<void(size_t)>&)>& parallel,
                                bool* opened, bool checkLater) {
  *opened = false;
  unchecked_ = false;
  PlatformCloseForkReader(&parts_);
  SInt32 length = 0;
  OMStatus status = ReturnStreamLength(stream_, &length);
  if (status != noErr) return status;
  if (length <= 0 || StreamOpenFileReader(stream_, &parts_) != noErr) return noErr;
  if (parts_.length != SInt64(length)) {
    PlatformCloseForkReader(&parts_);
    return noErr;
  }
  /* From here the file is read up to this length; one cut short meanwhile
     reads short, which sends the import to one thread. */
  if (gBeforeWholeRead) gBeforeWholeRead();
  if (fromFile_ && !checkLater) {
    /* Plain ASCII reads the same in every character set; anything else is
       read whole and converted as before. */
    bool plain = false;
    status = CheckParts(parallel, &plain);
    if (status != noErr || !plain) {
      PlatformCloseForkReader(&parts_);
      return status;
    }
  }
  /* Read in parts, the stream itself stays as the one-thread reading and
     the second reading take it: its bytes are the program's own. */
  utf8_ = fromFile_;
  replaced_ = 0;
  unchecked_ = fromFile_ && checkLater;
  *opened = true;
  return Rewind();
}

OMStatus FieldReader::CheckParts(const std::function<bool(size_t, const std::function<void(size_t)>&)>& parallel,
                                 bool* plain) {
  /* Looked at side by side. */
  constexpr size_t kPart = size_t(4) << 20;
  const size_t n = size_t(std::max<SInt64>(parts_.length, 0));
  std::atomic<bool> allPlain{true};
  const bool finished = parallel((n + kPart - 1) / kPart, [&](size_t k) {
    std::unique_ptr<UInt8[]> block(new (std::nothrow) UInt8[size_t(kReadBlock)]);
    if (block == nullptr) {
      allPlain.store(false);
      return;
    }
    for (size_t at = k * kPart, end = std::min(n, (k + 1) * kPart); at < end && allPlain.load(std::memory_order_relaxed);) {
      size_t got = 0;
      const size_t want = std::min(size_t(kReadBlock), end - at);
      if (PlatformForkReadAt(parts_, SInt64(at), block.get(), want, &got) != noErr || got != want ||
          FirstHighByte(block.get(), block.get() + got) != block.get() + got) {
        allPlain.store(false);
      }
      at += got;
      ProgressAdd(SInt64(got));
    }
  });
  if (!finished) return kTextTransferStopped;
  *plain = allPlain.load();
  if (*plain) unchecked_ = false;
  return noErr;
}

bool FieldReader::PartsPlain(size_t from, size_t to) const {
  UInt8 block[4096];
  while (from < to) {
    size_t got = 0;
    if (PlatformForkReadAt(parts_, SInt64(from), block, std::min(sizeof block, to - from), &got) != noErr || got == 0) {
      return false;
    }
    if (FirstHighByte(block, block + got) != block + got) return false;
    from += got;
  }
  return true;
}

size_t FieldReader::SkipGap(size_t p) const {
  const size_t n = InputSize();
  if (memory_ != nullptr) {
    while (p < n && (memory_[p] == '\r' || memory_[p] == '\n' || memory_[p] == 0)) ++p;
    return p;
  }
  UInt8 block[4096];
  while (p < n) {
    size_t got = 0;
    PlatformForkReadAt(parts_, SInt64(p), block, std::min(sizeof block, n - p), &got);
    if (got == 0) return n;
    for (size_t i = 0; i < got; ++i, ++p) {
      if (block[i] != '\r' && block[i] != '\n' && block[i] != 0) return p;
    }
  }
  return p;
}

size_t FieldReader::LineStartAfter(size_t at) const {
  const size_t n = InputSize();
  if (memory_ != nullptr) {
    const void* line = at < n ? std::memchr(memory_ + at, '\n', n - at) : nullptr;
    return line == nullptr ? SIZE_MAX : size_t(static_cast<const UInt8*>(line) - memory_) + 1;
  }
  UInt8 block[4096];
  while (at < n) {
    size_t got = 0;
    PlatformForkReadAt(parts_, SInt64(at), block, std::min(sizeof block, n - at), &got);
    if (got == 0) return SIZE_MAX;
    if (const void* line = std::memchr(block, '\n', got); line != nullptr) {
      return at + size_t(static_cast<const UInt8*>(line) - block) + 1;
    }
    at += got;
  }
  return SIZE_MAX;
}

bool FieldReader::CountRows(size_t from, size_t to, size_t* rows, bool* high) const {
  RowCounter counter;
  *high = false;
  if (memory_ != nullptr) {
    if (!counter.Feed(memory_ + from, to - from)) return false;
  } else {
    /* Without the memory the rows are not counted: the pieces keep their
       own cells. */
    std::unique_ptr<UInt8[]> block(new (std::nothrow) UInt8[size_t(kReadBlock)]);
    if (block == nullptr) return false;
    for (size_t at = from; at < to;) {
      size_t got = 0;
      const size_t want = std::min(size_t(kReadBlock), to - at);
      if (PlatformForkReadAt(parts_, SInt64(at), block.get(), want, &got) != noErr || got != want) return false;
      if (!counter.Feed(block.get(), got)) return false;
      at += got;
    }
  }
  *rows = counter.Rows();
  *high = memory_ == nullptr && counter.High();
  return true;
}

void FieldReader::ReadFrom(const FieldReader& whole, size_t position) {
  if (whole.memory_ == nullptr && whole.parts_.fd >= 0) {
    /* The file's blocks from the row start on, read by this reader. */
    partsFrom_ = &whole.parts_;
    memory_ = nullptr;
    data_ = nullptr;
    consumed_ = SInt64(position);
    pos_ = end_ = 0;
    eof_ = false;
    lastBlock_ = false;
    readShort_ = false;
    error_ = noErr;
    rowEnded_ = true;
    started_ = false;
    column_ = 0;
    return;
  }
  memory_ = data_ = whole.memory_;
  memorySize_ = whole.memorySize_;
  Rewind();
  pos_ = std::min(position, memorySize_);
}

size_t FieldReader::SkipGapHere() {
  for (int c = Peek(); c == '\r' || c == '\n' || c == 0; c = Peek()) ++pos_;
  return size_t(Position());
}

OMStatus FieldReader::Rewind() {
  if (memory_ != nullptr) {
    /* The input stays converted: its replaced characters stay counted. */
    pos_ = 0;
    end_ = memorySize_;
    eof_ = false;
    error_ = noErr;
    rowEnded_ = true;
    started_ = false;
    column_ = 0;
    return noErr;
  }
  carried_ = 0;
  replaced_ = 0;
  pos_ = end_ = 0;
  consumed_ = 0;
  eof_ = false;
  lastBlock_ = false;
  error_ = noErr;
  rowEnded_ = true;
  started_ = false;
  column_ = 0;
  return PositionStream(stream_, 0);
}

/* The block buffer a finished reader leaves to the next reader on its
   thread: the pieces of a large input are read one after another on each
   thread, and a fresh buffer costs the clearing of its pages. */
thread_local std::vector<UInt8> tSpareBlock;

FieldReader::~FieldReader() {
  PlatformCloseForkReader(&parts_);
  if (tSpareBlock.empty()) tSpareBlock.swap(buffer_);
}

OMStatus FieldReader::Fill() {
  if (pos_ < end_ || eof_) return noErr;
  if (memory_ != nullptr) {
    eof_ = true;
    return noErr;
  }
  if (buffer_.empty()) {
    buffer_.swap(tSpareBlock);
    buffer_.resize(size_t(kReadBlock) + kCopySpan);
  }
  data_ = buffer_.data();
  consumed_ += SInt64(end_);
  pos_ = end_ = 0;
  /* A short read was the last: the stream stands past its end now. */
  if (lastBlock_) {
    eof_ = true;
    return noErr;
  }
  if (partsFrom_ != nullptr) {
    /* A piece's reader: the file's next block, up to the length the file
       had; one that comes short means the file changed under the import. */
    const SInt64 left = std::max<SInt64>(partsFrom_->length - consumed_, 0);
    const size_t want = size_t(std::min<SInt64>(left, kReadBlock));
    size_t got = 0;
    const OSErr err = want > 0 ? PlatformForkReadAt(*partsFrom_, consumed_, buffer_.data(), want, &got) : OSErr(noErr);
    if (err != noErr || got < want) readShort_ = true;
    if (got < size_t(kReadBlock)) lastBlock_ = true;
    if (got == 0) eof_ = true;
    end_ = got;
    return noErr;
  }
  /* A UTF-8 sequence the last block cut goes in front of this one. */
  const size_t carried = carried_;
  if (carried > 0) std::memcpy(buffer_.data(), carry_, carried);
  carried_ = 0;
  const UInt32 wanted = UInt32(size_t(kReadBlock) - carried);
  UInt32 got = 0;
  OMStatus status = DataStreamReadCount(stream_, buffer_.data() + carried, wanted, &got);
  if (status != noErr && status != eofErr) {
    error_ = status;
    eof_ = true;
    return status;
  }
  if (got < wanted) lastBlock_ = true;
  size_t n = carried + got;
  if (utf8_) {
    n = DecodeUtf8Block(buffer_.data(), n, lastBlock_, consumed_ == 0);
  } else if (fromFile_ && n > 0) {
    char* bytes = reinterpret_cast<char*>(buffer_.data());
    ASI_AnsiToMacBuf(bytes, bytes, long(n), kASIPlainText);
  }
  /* A block of nothing but the mark, or of one cut sequence, is no end. */
  if (n == 0 && (got == 0 || lastBlock_)) eof_ = true;
  end_ = n;
  return noErr;
}

inline int FieldReader::Peek() {
  if (pos_ < end_) return data_[pos_];
  if (Fill() != noErr || pos_ >= end_) return kEndOfInput;
  return data_[pos_];
}

inline void FieldReader::Append(ImportField* field, UInt8 c) {
  if (field->text[0] < kMaxFieldLength) {
    field->text[++field->text[0]] = c;
  } else {
    cut_ = true;
    cutTail_.push_back(char(c));
  }
}

namespace {

constexpr UInt8 kEllipsis = 0xC9; /* in the program's character set */

bool IsNumberChar(UInt8 c) {
  return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '+' || c == '-' || c == 'e' || c == 'E' || c == kSpace;
}

/* A cut field that looks like a number: the number its whole text
   `[whole, whole + length)` writes, as a shorter text of the same double;
   when there is none, the kept text ends in an ellipsis in place of its
   last kept character. */
void MarkCutNumber(ImportField* field, const UInt8* whole, size_t length) {
  UInt8* t = field->text;
  if (t[0] == 0) return;
  for (int i = 1; i <= t[0]; ++i) {
    if (!IsNumberChar(t[i])) return;
  }
  while (length > 0 && whole[length - 1] == kSpace) --length;
  Str255 shorter;
  if (ShortenRealText(whole, length, kExtendedType, shorter) == kValueRead) {
    std::memcpy(t, shorter, size_t(shorter[0]) + 1);
    return;
  }
  t[t[0]] = kEllipsis;
}

}  // namespace

/* The common field: it starts with a plain character and ends at a
   separator inside the buffer and holds no zero byte. Taken with one table scan and one copy; anything
   else is left to the general walk. */
inline bool FieldReader::ReadPlainBody(ImportField* field) {
  const UInt8* b = data_;
  const size_t from = pos_;
  if (from >= end_ || kinds_[b[from]] != kContent) return false;
  const size_t p = size_t(stops_.Find(b + from + 1, b + end_) - b);
  if (p >= end_ || kinds_[b[p]] == kNul) return false;
  const size_t length = p - from;
  const size_t kept = std::min(length, size_t(kMaxFieldLength));
  cut_ = length > kept;
  UInt8* text = field->text;
  if (kept <= kLongestSpannedCopy) {
    /* Whole spans: the buffer has a span of room past its block and the
       text room past the longest field copied so. */
    for (size_t i = 0; i < kept; i += kCopySpan) std::memcpy(text + 1 + i, b + from + i, kCopySpan);
  } else {
    std::memcpy(text + 1, b + from, kept);
  }
  /* No leading blank (the first byte is content); trailing spaces go. */
  size_t n = kept;
  while (n > 0 && text[n] == kSpace) --n;
  text[0] = UInt8(n);
  pos_ = p;
  if (cut_) MarkCutNumber(field, b + from, length);
  return true;
}

inline OMStatus FieldReader::ReadBody(ImportField* field) {
  if (ReadPlainBody(field)) return noErr;
  cut_ = false;
  cutTail_.clear();
  bool atStart = true;
  UInt8* text = field->text;
  for (;;) {
    /* The common case: plain characters of the buffer, taken in one loop. */
    if (!atStart) {
      const UInt8* b = data_;
      size_t p = pos_;
      while (p < end_) {
        const UInt8 c = b[p];
        const Kind kind = kinds_[c];
        if (kind == kDelimiter || kind == kLineEnd || kind == kNul) break;
        if (text[0] < kMaxFieldLength) {
          text[++text[0]] = c;
        } else {
          cut_ = true;
          cutTail_.push_back(char(c));
        }
        ++p;
      }
      pos_ = p;
    }
    const int c = Peek();
    if (c == kEndOfInput) break;
    const Kind kind = kinds_[c];
    if (kind == kDelimiter || kind == kLineEnd) break;
    ++pos_;
    if (atStart && kind == kQuote) {
      field->quoted = true;
      atStart = false;
      for (;;) {
        const int q = Peek();
        if (q == kEndOfInput) break;
        ++pos_;
        if (q == kQuoteChar) {
          if (Peek() != kQuoteChar) break;
          ++pos_;
        }
        if (kinds_[q] == kNul) {
          field->nul = true;
          continue;
        }
        Append(field, UInt8(q));
      }
      continue;
    }
    if (kind == kNul) {
      field->nul = true;
      continue;
    }
    if (kind != kBlank) atStart = false;
    Append(field, UInt8(c));
  }
  if (error_ != noErr) return error_;
  /* A cut field's whole text, for a number written out at length. */
  std::string whole;
  if (cut_) {
    whole.assign(reinterpret_cast<const char*>(text + 1), text[0]);
    whole += cutTail_;
    const size_t first = whole.find_first_not_of(char(kSpace));
    whole.erase(0, first == std::string::npos ? whole.size() : first);
  }
  /* Trim the spaces; a quoted field keeps what it quoted whole. */
  if (!field->quoted) {
    UInt8* t = field->text;
    int first = 1;
    while (first <= t[0] && t[first] == kSpace) ++first;
    int last = t[0];
    while (last >= first && t[last] == kSpace) --last;
    const int n = last - first + 1;
    if (first > 1 && n > 0) std::memmove(t + 1, t + first, size_t(n));
    t[0] = UInt8(n < 0 ? 0 : n);
  }
  if (cut_) MarkCutNumber(field, reinterpret_cast<const UInt8*>(whole.data()), whole.size());
  if (field->nul) field->text[0] = 0;
  return noErr;
}

inline bool FieldReader::ReadPlainSeparator(ImportField* field) {
  const UInt8* b = data_;
  size_t p = pos_;
  if (p + 2 >= end_) return false;
  const UInt8 c = b[p];
  const Kind kind = kinds_[c];
  if (kind == kDelimiter && !IsBlankChar(c)) {
    ++p;
  } else if (kind == kLineEnd) {
    ++p;
    if (c == '\r' && b[p] == '\n') ++p;
    field->rowEnd = true;
  } else {
    return false;
  }
  /* Only one separator, followed by the start of the next field. */
  const Kind next = kinds_[b[p]];
  if (next != kContent && next != kQuote && next != kBlank) {
    field->rowEnd = false;
    return false;
  }
  pos_ = p;
  return true;
}

inline void FieldReader::ReadSeparators(ImportField* field) {
  if (!ReadPlainSeparator(field)) {
    bool lineSeen = false;
    bool taken = false;
    for (;;) {
      const int c = Peek();
      if (c == kEndOfInput) {
        field->rowEnd = true;
        break;
      }
      const Kind kind = kinds_[c];
      if (kind == kNul) {
        ++pos_;
        continue;
      }
      if (kind != kDelimiter && kind != kLineEnd) break;
      if (kind == kDelimiter && (taken || lineSeen)) break;
      if (kind == kLineEnd) lineSeen = true;
      taken = true;
      ++pos_;
      if (c == '\r' && Peek() == '\n') {
        ++pos_;
      } else if (IsBlankChar(c)) {
        while (IsBlankChar(Peek())) ++pos_;
      }
    }
    if (lineSeen) field->rowEnd = true;
  }
  if (options_.fixedCount) field->rowEnd = field->rowEnd || (options_.valuesPerRow > 0 && field->column >= options_.valuesPerRow);
}

OMStatus FieldReader::Next(ImportField* field) {
  if (!started_) {
    started_ = true;
    /* Line ends before the first field make no empty row. */
    for (int c = Peek(); c == '\r' || c == '\n' || c == 0; c = Peek()) ++pos_;
  }
  if (Peek() == kEndOfInput) return error_ != noErr ? error_ : OMStatus(eofErr);
  field->text[0] = 0;
  field->quoted = false;
  field->nul = false;
  field->rowEnd = false;
  column_ = rowEnded_ ? 1 : column_ + 1;
  field->column = column_;
  OMStatus status = ReadBody(field);
  if (status != noErr) return status;
  ReadSeparators(field);
  if (error_ != noErr) return error_;
  rowEnded_ = field->rowEnd;
  return noErr;
}

void SetBeforeWholeRead(std::function<void()> hook) { gBeforeWholeRead = std::move(hook); }

bool RowCounter::Feed(const UInt8* b, size_t n) {
  size_t p = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), zero = _mm_setzero_si128(),
                quote = _mm_set1_epi8('"');
  constexpr size_t kSpan = 16;
  constexpr size_t kSpans = 4;
  for (;;) {
    /* Sixty-four bytes at once while they hold only content and line
       feeds (most of a file): a line feed ends a row when the byte before
       it is content, that is no line feed. */
    for (; n - p >= kSpan * kSpans; p += kSpan * kSpans) {
      __m128i v[kSpans];
      UInt64 feeds = 0;
      __m128i other = zero, any = zero;
      for (size_t k = 0; k < kSpans; ++k) {
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p + k * kSpan));
        feeds |= UInt64(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], lf)))) << (k * kSpan);
        other = _mm_or_si128(other, _mm_or_si128(_mm_cmpeq_epi8(v[k], cr),
                                                 _mm_or_si128(_mm_cmpeq_epi8(v[k], quote), _mm_cmpeq_epi8(v[k], zero))));
        any = _mm_or_si128(any, v[k]);
      }
      if (_mm_movemask_epi8(other) != 0) break;
      /* The top bit of each byte: a byte past ASCII. */
      if (_mm_movemask_epi8(any) != 0) high_ = true;
      count_ += size_t(std::popcount(feeds & ((~feeds << 1) | (inRow_ ? 1u : 0u))));
      inRow_ = (feeds >> 63) == 0;
    }
    if (n - p < kSpan) break;
    /* Sixteen bytes one way or the other. */
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p));
    /* The top bit of each byte: a byte past ASCII. */
    if (_mm_movemask_epi8(v) != 0) high_ = true;
    const unsigned ends = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)) != 0) return false;
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) != 0) {
      for (size_t i = p; i < p + kSpan; ++i) {
        if (b[i] == '\n' || b[i] == '\r') {
          count_ += inRow_ ? 1 : 0;
          inRow_ = false;
        } else if (b[i] != 0) {
          inRow_ = true;
        }
      }
      p += kSpan;
      continue;
    }
    const unsigned content = ~ends & 0xFFFFu;
    /* A line end ends a row when the byte before it was content. */
    count_ += size_t(std::popcount(ends & ((content << 1) | (inRow_ ? 1u : 0u))));
    inRow_ = (content >> 15) != 0;
    p += kSpan;
  }
#endif
  for (; p < n; ++p) {
    const UInt8 c = b[p];
    if (c == '"') return false;
    if (c >= 0x80) high_ = true;
    if (c == '\n' || c == '\r') {
      count_ += inRow_ ? 1 : 0;
      inRow_ = false;
    } else if (c != 0) {
      inRow_ = true;
    }
  }
  return true;
}

UInt8 LocalDecimalChar() { return GetFormulaNumberFormat()->decimalChar; }

namespace {

/* Four digits at `p` as their number; false when any byte is no digit.
   The eight-digit steps are fast_float's; this is their half. */
bool ParseFourDigits(const UInt8* p, UInt32* value) {
  UInt32 v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  /* Each byte 0x30..0x39: its high nibble 3, and adding 6 carries into no
     high nibble. */
  if (((v & 0xF0F0F0F0u) | (((v + 0x06060606u) & 0xF0F0F0F0u) >> 4)) != 0x33333333u) return false;
  v -= 0x30303030u;
  v = (v * 10 + (v >> 8)) & 0x00FF00FFu; /* two digits in each half */
  *value = (v * 100 + (v >> 16)) & 0xFFFFu;
  return true;
}

}  // namespace

namespace {

/* A plain number's parts as the scan of its characters found them. */
struct PlainNumber {
  bool negative = false;
  bool whole = true; /* digits alone: no decimal character, no exponent */
  bool exact = false;
  int digits = 0;    /* before and after the decimal character */
  SInt16 after = 0;  /* digits after it */
  UInt64 units = 0;  /* the digits as a whole number (exact up to 19 of them) */
  const UInt8* from = nullptr; /* the first character after the sign */
};

/* The digits at p as a whole number added to `units`: eight at a time
   while eight more stand before `end`, then four, then one by one. */
inline const UInt8* AddDigits(const UInt8* p, const UInt8* end, UInt64* units) {
  constexpr UInt64 kTenThousand = 10000;
  UInt64 v = *units;
  while (end - p >= 8) {
    const char* eight = reinterpret_cast<const char*>(p);
    if (!fast_float::is_made_of_eight_digits_fast(eight)) break;
    v = v * 100000000 + fast_float::parse_eight_digits_unrolled(eight);
    p += 8;
  }
  UInt32 four = 0;
  if (end - p >= 4 && ParseFourDigits(p, &four)) {
    v = v * kTenThousand + four;
    p += 4;
  }
  for (; p < end && IsDigitChar(*p); ++p) v = v * 10 + unsigned(*p - '0');
  *units = v;
  return p;
}

/*
** The plain number at the start of [p, end): an optional sign, digits with
** at most one decimal character, an optional exponent. Answers where its
** characters end (the caller decides whether what follows may), or nullptr
** when they make no number: no digit, or an exponent without digits.
*/
inline const UInt8* ScanPlainNumber(const UInt8* p, const UInt8* end, UInt8 decimalChar, PlainNumber* n) {
  if (p < end && (*p == '+' || *p == '-')) n->negative = *p++ == '-';
  n->from = p;
  /* The digits as a whole number, exact in a double when there are at
     most 19 of them (no overflow) and it is at most 2^53; a longer numeral
     goes to the correctly rounded reader, which gives the value the
     division would. */
  const UInt8* q = AddDigits(p, end, &n->units);
  n->digits = int(q - p);
  if (q < end && *q == decimalChar) {
    n->whole = false;
    const UInt8* fraction = ++q;
    q = AddDigits(q, end, &n->units);
    n->after = SInt16(q - fraction);
    n->digits += n->after;
  }
  if (n->digits == 0) return nullptr;
  n->exact = n->digits <= kMostExactDigits && n->units <= kExactUnits;
  if (q < end && (*q == 'e' || *q == 'E')) {
    n->exact = false;
    n->whole = false;
    ++q;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    const UInt8* digitsFrom = q;
    while (q < end && IsDigitChar(*q)) ++q;
    if (q == digitsFrom) return nullptr;
  }
  return q;
}

/*
** The double a plain number ending at `stop` writes, correctly rounded:
** Clinger's fast path (W. D. Clinger, "How to read floating point numbers
** accurately", PLDI 1990) where the digits and the power of ten are both
** exact doubles, so their quotient is the correctly rounded value; else
** the Eisel-Lemire reader of fast_float, with the local decimal
** character. False for a value past the largest double or one that
** underflows to zero, whose verdict the general parser gives.
*/
inline bool PlainNumberValue(const PlainNumber& n, const UInt8* stop, UInt8 decimalChar, double* value) {
  double v = 0;
  if (n.exact && n.after < kExactPowers) {
    v = double(n.units) / kPowersOfTen[n.after];
  } else {
    const char* first = reinterpret_cast<const char*>(n.from);
    const char* last = reinterpret_cast<const char*>(stop);
    const fast_float::parse_options options(fast_float::chars_format::general, char(decimalChar));
    const auto result = fast_float::from_chars_advanced(first, last, v, options);
    if (result.ec != std::errc() || result.ptr != last || std::isinf(v)) return false;
    if (v == 0) {
      for (const char* p = first; p < last && *p != 'e' && *p != 'E'; ++p) {
        if (*p >= '1' && *p <= '9') return false;
      }
    }
  }
  *value = n.negative ? -v : v;
  return true;
}

}  // namespace

bool QuickReal(const UInt8* text, UInt8 decimalChar, double* value, SInt16* decimals, bool acceptWhole) {
  const UInt8* end = text + 1 + text[0];
  PlainNumber n;
  const UInt8* stop = ScanPlainNumber(text + 1, end, decimalChar, &n);
  if (stop != end || (n.whole && !acceptWhole)) return false;
  if (!PlainNumberValue(n, stop, decimalChar, value)) return false;
  *decimals = n.after;
  return true;
}

namespace {

/* A plain number from `from` as far as its characters go (before `end`),
   and where they end, or nullptr when they make no number. */
inline QuickKind ReadQuickNumber(const UInt8* from, const UInt8* end, UInt8 decimalChar, QuickValue* value,
                                 const UInt8** stop) {
  PlainNumber n;
  *stop = ScanPlainNumber(from, end, decimalChar, &n);
  if (*stop == nullptr) return QuickKind::kNone;
  if (n.whole) {
    /* QuickInteger's range: a long of at most ten digits. */
    constexpr int kMostDigits = 10;
    constexpr UInt64 kLargestLong = 2147483647;
    if (n.digits > kMostDigits || n.units > kLargestLong) return QuickKind::kNone;
    value->whole = n.negative ? -SInt32(n.units) : SInt32(n.units);
    return QuickKind::kWhole;
  }
  if (!PlainNumberValue(n, *stop, decimalChar, &value->real)) return QuickKind::kNone;
  value->decimals = n.after;
  return QuickKind::kReal;
}

}  // namespace

QuickKind QuickNumber(const UInt8* from, const UInt8* end, UInt8 decimalChar, QuickValue* value) {
  const UInt8* stop = nullptr;
  const QuickKind kind = ReadQuickNumber(from, end, decimalChar, value, &stop);
  return stop == end ? kind : QuickKind::kNone;
}

void FieldReader::AllowQuickNumbers(UInt8 decimalChar) {
  decimalChar_ = decimalChar;
  quickNumbers_ = kinds_[decimalChar] == kContent;
  for (UInt8 c : {'+', '-', 'e', 'E', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}) {
    quickNumbers_ = quickNumbers_ && kinds_[c] == kContent;
  }
}

bool FieldReader::NextQuickNumber(const bool refused[256], QuickField* field) {
  if (!started_ || !quickNumbers_ || pos_ >= end_) return false;
  const UInt8* b = data_;
  const size_t from = pos_;
  if (kinds_[b[from]] != kContent || refused[b[from]]) return false;
  /* The number's characters are read once, and the field must end where
     they do, in the block: at a delimiter or a line end (none of them is
     one of its characters), not at a blank or a zero byte or more. */
  const UInt8* stop = nullptr;
  field->kind =
      ReadQuickNumber(b + from, b + std::min(end_, from + size_t(kMaxFieldLength) + 1), decimalChar_, &field->value, &stop);
  if (stop == nullptr) return false;
  const size_t p = size_t(stop - b);
  if (p >= end_ || p - from > size_t(kMaxFieldLength) || (kinds_[b[p]] != kDelimiter && kinds_[b[p]] != kLineEnd)) {
    return false;
  }
  /* "-0" is the whole number 0 but the real -0: the general walk. */
  if (field->kind == QuickKind::kNone || (field->kind == QuickKind::kWhole && field->value.whole == 0 && b[from] == '-')) {
    return false;
  }
  field->length = UInt32(p - from);
  pos_ = p;
  column_ = rowEnded_ ? 1 : column_ + 1;
  ImportField separators;
  separators.rowEnd = false;
  separators.column = column_;
  ReadSeparators(&separators);
  field->column = column_;
  field->rowEnd = separators.rowEnd;
  rowEnded_ = separators.rowEnd;
  return true;
}

}  // namespace nbtext_import
