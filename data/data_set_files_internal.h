/*
** What the data set file writers and readers share: the stored type codes
** of the flat layouts, the columns of a data set, the table of level sets
** kept in the file's resource fork, the objects a reader made (gone again
** unless the read succeeds), and fixed-size records filled field by field
** in the little-endian order the files are written in.
*/
#ifndef NB_DATA_DATA_SET_FILES_INTERNAL_H
#define NB_DATA_DATA_SET_FILES_INTERNAL_H

#include <utility>
#include <vector>

#include "om.h"

namespace nbdsf {

/* The stored type code of both flat layouts, and back. */
UInt32 StoredTypeCode(UInt32 dataType);
UInt32 TypeOfStoredCode(UInt32 code);

/* The data set's columns in order, without its input column. */
std::vector<ObjectID> DataSetColumns(ObjectID dataSet);

/* Attaches the columns to the data set in order, before its input column. */
OMStatus AttachColumns(ObjectID dataSet, const std::vector<ObjectID>& columns);

/* Bytes left in the stream from the current position; -1 when unknown. */
SInt32 BytesLeft(ObjectID stream);

/* The 'Sets' resources of a file: a category written or read once per file
   however many columns name it. The fork is opened or created on first need
   and closed with the table. */
class LevelSets {
 public:
  explicit LevelSets(ObjectID stream) : stream_(stream) {}
  ~LevelSets();
  LevelSets(const LevelSets&) = delete;
  LevelSets& operator=(const LevelSets&) = delete;
  OMStatus NumberOf(ObjectID category, SInt16* number);
  /* Number 0 gives no category. */
  OMStatus CategoryOf(SInt16 number, ObjectID document, ObjectID* category);
  /* The categories read, for disposal after a failed read. */
  std::vector<ObjectID> Categories() const;

 private:
  ObjectID stream_;
  ObjectID fork_ = 0;
  std::vector<std::pair<SInt16, ObjectID>> table_;
};

/* Objects a reader made; they go when the read fails. */
class MadeObjects {
 public:
  ~MadeObjects();
  void Add(ObjectID o) {
    if (o != 0) objects_.push_back(o);
  }
  void Keep() { objects_.clear(); }

 private:
  std::vector<ObjectID> objects_;
};

/* A fixed-size stored record, zero-filled, little-endian fields. */
class Record {
 public:
  explicit Record(size_t size) : bytes_(size, 0) {}
  void U8(size_t at, UInt8 v) { bytes_.at(at) = v; }
  void U16(size_t at, UInt16 v);
  void U32(size_t at, UInt32 v);
  /* A length-prefixed name cut to `max` characters. */
  void Name(size_t at, ConstStr255Param name, UInt8 max);
  UInt8 GetU8(size_t at) const { return bytes_.at(at); }
  UInt16 GetU16(size_t at) const;
  UInt32 GetU32(size_t at) const;
  /* The name stored at `at` in a field of `field` bytes, cut to fit it. */
  void GetName(size_t at, size_t field, StringPtr name) const;
  UInt8* Data() { return bytes_.data(); }
  const UInt8* Data() const { return bytes_.data(); }
  UInt32 Size() const { return UInt32(bytes_.size()); }
  OMStatus Write(ObjectID stream) const;
  OMStatus Read(ObjectID stream);

 private:
  std::vector<UInt8> bytes_;
};

/* A busy phase with the shell's stoppable progress window over it, both
   ended when the object goes. Step moves the window on by one and answers
   whether the user asked to stop. */
class FileProgress {
 public:
  FileProgress(SInt16 titleItem, SInt32 maximum);
  /* Titled by item `titleItem` of string list `titles`. */
  FileProgress(SInt16 titles, SInt16 titleItem, SInt32 maximum);
  ~FileProgress();
  FileProgress(const FileProgress&) = delete;
  FileProgress& operator=(const FileProgress&) = delete;
  bool Step();
  /* Moves the window to `value`; whether the user asked to stop. */
  bool SetValue(SInt32 value);

 private:
  void* indicator_ = nullptr;
  SInt32 value_ = 0;
};

/* Flattens an object into a byte string through the object manager. */
OMStatus FlattenToBytes(ObjectID object, std::vector<UInt8>* bytes);
/* A new object of the class read back from the bytes, in the document. */
OMStatus UnflattenFromBytes(ClassID classID, const std::vector<UInt8>& bytes, ObjectID document, ObjectID* object);

/* An expression's text as the files keep it. */
OMStatus ExpressionTextBytes(ObjectID expression, std::vector<UInt8>* text);
/* A new expression of the class in the document from what a file keeps
   for it: its text, or the flattened object earlier files of this program
   kept in the same place. A text is converted in the direction given
   (ConvertCodePageText) before the expression gets it. */
OMStatus ExpressionFromStored(ClassID classID, const std::vector<UInt8>& stored, SInt16 conversion,
                              ObjectID document, ObjectID* expression);
/* The formula's source column, 0 for none. */
ObjectID ExpressionSource(ObjectID expression);
OMStatus SetExpressionSource(ObjectID expression, ObjectID variable);
/* A read expression compiled and, as asked, evaluated (column 0 for a
   criteria). */
OMStatus RecalcReadExpression(ObjectID dataSet, ObjectID variable, ObjectID expression, bool evaluate, bool now);

}  // namespace nbdsf

#endif

namespace nbdsf {

/* The transfer file writer in either byte order (the reader takes both);
   the exported writer uses the machine's own. */
OMStatus WriteTransfer(ObjectID dataSet, ObjectID stream, bool reversed);

}  // namespace nbdsf

extern "C" {
/* One block of a transfer file at the stream's position, with the tag it
   must have ('AaaA' for the header): read, its words put in this machine's
   order when `reversed` is set, validated. 0, the block's validation
   status, a stream error, or -50 for an unknown tag or a buffer too
   small for the block. */
OMStatus ReadTransferBlock(ObjectID stream, UInt32 tag, void* buffer, UInt32 size, Boolean reversed);
}
