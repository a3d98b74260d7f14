/*
** File utilities the document, data set and file classes share: the file
** error alert, modification dates, FSSpecs and volumes, the
** whole-file checksum of data set files with its damaged-file question,
** linked-file paths and the search for a file that has moved, and the lookup
** of an open stream by its file. None keeps state; all report through their
** results, and only the two alerts show anything.
**
** The checksum covers whole 1024-byte blocks only, skipping four bytes at a
** given offset (where the data set header stores the sum itself): stored
** data set files carry sums computed exactly this way, so a short last block
** is never counted and a file under 1024 bytes sums to 0 ("no sum").
*/
#include <algorithm>
#include <cstring>
#include <string>

#include "objects/streams_internal.h"
#include "objects/document_files.h"
#include "foundation/layer_hooks.h"
#include "shell_service_hooks.h"
#include "foundation/low_memory.h"
#include "platform/dialogs/dialogs.h"
#include "platform/cursors/cursors.h"
#include "platform/files/alias.h"
#include "platform/files/paths.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/gestalt.h"
#include "platform/text/charsets.h"
#include "foundation/message_texts.h"
#include "foundation/numeric_helpers.h"
#include "foundation/text_fitting.h"

namespace {

constexpr SInt16 kFileErrorStrings = 202;
constexpr SInt16 kDamagedFileItem = 3;
constexpr SInt16 kLocateStrings = 200;
constexpr SInt16 kLocatePromptItem = 1;
constexpr SInt16 kLocateUnnamedPromptItem = 4;
constexpr SInt16 kDamagedFileAlert = 604;
constexpr SInt16 kDamagedGoOnItem = 2;
constexpr SInt32 kChecksumBlock = 1024;
constexpr SInt32 kSkippedBytes = 4;
constexpr size_t kClearedSpecBlock = 256;
constexpr int kPathSize = 256;
constexpr SInt16 kNoRefNum = -1;
constexpr SInt32 kAskAtOnce = 1;
constexpr SInt32 kFirstRealFolder = 2;

/* Statuses that mean the user cancelled: nothing to tell. */
constexpr SInt16 kCancelledDialog = 5;
constexpr SInt16 kCancelledEight = 8;
constexpr SInt16 kCancelledByUser = 816;


struct ErrorSentence {
  SInt16 error;
  SInt16 readingItem;
  SInt16 savingItem;
};

/* Which sentence of STR# 202 tells each File and Memory Manager status. */
constexpr ErrorSentence kErrorSentences[] = {
    {dirFulErr, 2, 2},  {dskFulErr, 3, 3},  {nsvErr, 4, 4},      {ioErr, 5, 5},     {bdNamErr, 6, 6},
    {fnOpnErr, 7, 7},   {posErr, 8, 8},     {mFulErr, 9, 21},    {tmfoErr, 10, 10}, {fnfErr, 11, 11},
    {wPrErr, 12, 12},   {fLckdErr, 13, 13}, {vLckdErr, 14, 14},  {fBsyErr, 15, 16}, {dupFNErr, 16, 16},
    {opWrErr, 15, 16},  {paramErr, 17, 17}, {rfNumErr, 15, 16},  {permErr, 15, 16}, {extFSErr, 19, 19},
    {wrPermErr, 20, 20}, {memFullErr, 9, 21}, {kOMNotHandled, 22, 22}, {notAFileErr, 24, 25},
};
constexpr SInt16 kUnknownErrorItem = 1;

void SetText(StringPtr dest, const std::string& text) {
  size_t n = text.size() > 255 ? 255 : text.size();
  dest[0] = UInt8(n);
  std::memcpy(dest + 1, text.data(), n);
}

bool SameFile(const FSSpec& a, const FSSpec& b) {
  return a.vRefNum == b.vRefNum && a.parID == b.parID && EqualString(a.name, b.name, false, true);
}

bool FoundAndExists(SInt16 vRefNum, SInt32 dirID, ConstStr255Param name, FSSpec* spec) {
  FSSpec found{};
  if (name == nullptr || name[0] == 0 || MakeFileSpec(vRefNum, dirID, name, &found) != noErr) return false;
  if (!FileSpecExists(&found)) return false;
  *spec = found;
  return true;
}

}  // namespace

extern "C" {

void FileErrorAlert(ConstStr255Param name, SInt16 error, Boolean reading) {
  if (error == kCancelledDialog || error == kCancelledEight || error == kCancelledByUser) return;
  /* The failure may be that memory ran out: the text and the alert use
     the room held back for them. */
  BeginAlertRoom();
  InitCursor();
  SInt16 item = kUnknownErrorItem;
  for (const ErrorSentence& e : kErrorSentences) {
    if (e.error == error) item = reading ? e.readingItem : e.savingItem;
  }
  Str255 text, number;
  GetIndString(text, kFileErrorStrings, item);
  SetText(number, std::to_string(error));
  Str255 empty = {0};
  ParamTextInPlace(text, name != nullptr ? name : empty, number, nullptr, nullptr);
  nbhooks::AlertHint(text[0], text + 1);
  EndAlertRoom();
}

UInt32 GetFileModDate(const FSSpec* spec) {
  if (spec == nullptr) return 0;
  Str255 name;
  std::memcpy(name, spec->name, spec->name[0] + 1u);
  HParamBlockRec pb{};
  pb.ioNamePtr = name;
  pb.ioVRefNum = spec->vRefNum;
  pb.ioDirID = spec->parID;
  return PBHGetFInfoSync(&pb) == noErr ? pb.ioFlMdDat : 0;
}

void SetFileModDate(const FSSpec* spec, UInt32 date) {
  if (spec == nullptr) return;
  Str255 name;
  std::memcpy(name, spec->name, spec->name[0] + 1u);
  HParamBlockRec pb{};
  pb.ioNamePtr = name;
  pb.ioVRefNum = spec->vRefNum;
  pb.ioDirID = spec->parID;
  if (PBHGetFInfoSync(&pb) != noErr) return;
  pb.ioDirID = spec->parID;
  pb.ioFlMdDat = date;
  PBHSetFInfoSync(&pb);
}

void GetSpecOfRefNum(SInt16 refNum, FSSpec* spec) {
  if (spec == nullptr) return;
  FCBPBRec pb{};
  pb.ioRefNum = refNum;
  pb.ioFCBIndx = 0;
  pb.ioNamePtr = spec->name;
  if (PBGetFCBInfoSync(&pb) != noErr) {
    std::memset(spec, 0, sizeof *spec);
    return;
  }
  spec->vRefNum = pb.ioFCBVRefNum;
  spec->parID = pb.ioFCBParID;
}

void GetVolumeName(SInt16 vRefNum, StringPtr name) {
  if (name == nullptr) return;
  name[0] = 0;
  ParamBlockRec pb{};
  pb.ioNamePtr = name;
  pb.ioVRefNum = vRefNum;
  pb.ioVolIndex = 0;
  PBGetVInfoSync(&pb);
}

SInt16 GetVolumeRefNumByName(ConstStr255Param name) {
  if (name == nullptr) return 0;
  Str255 copy;
  std::memcpy(copy, name, name[0] + 1u);
  HParamBlockRec pb{};
  pb.ioNamePtr = copy;
  pb.ioVolIndex = -1;
  return PBHGetVInfoSync(&pb) == noErr ? pb.ioVRefNum : 0;
}

UInt32 ComputeStreamChecksum(ObjectID stream, SInt32 skipOffset) {
  SInt32 saved = 0;
  if (nbstreams::SendLong(stream, kFileGetPosition, &saved) != kOMDone) return 0;
  if (nbstreams::SendSetLong(stream, kFileSetPosition, 0) != kOMDone) return 0;
  Ptr buffer = NewPtr(kChecksumBlock);
  if (buffer == nullptr) {
    nbstreams::SendSetLong(stream, kFileSetPosition, saved);
    return 0;
  }
  UInt32 sum = 0;
  SInt64 offset = 0;
  bool failed = false;
  for (;;) {
    SInt32 got = 0;
    OMStatus status = nbstreams::SendIO(stream, kFileRead, kChecksumBlock, buffer, &got);
    if (status == eofErr) break;
    if (status != kOMDone) {
      failed = true;
      break;
    }
    /* Summed a word at a time; the few skipped bytes are taken out after. */
    sum += ComputeCheckSum(kChecksumBlock, buffer);
    if (skipOffset >= 0) {
      const SInt64 from = std::max<SInt64>(skipOffset, offset);
      const SInt64 to = std::min<SInt64>(SInt64(skipOffset) + kSkippedBytes, offset + kChecksumBlock);
      for (SInt64 at = from; at < to; ++at) sum -= UInt32(SInt32(SInt8(buffer[at - offset])));
    }
    offset += kChecksumBlock;
  }
  DisposePtr(buffer);
  if (nbstreams::SendSetLong(stream, kFileSetPosition, saved) != kOMDone || failed) return 0;
  return sum;
}

Boolean AskOpenDamagedFile(ConstStr255Param name) {
  Str255 text;
  Str255 empty = {0};
  GetIndString(text, kFileErrorStrings, kDamagedFileItem);
  ParamTextInPlace(text, name != nullptr ? name : empty, nullptr, nullptr, nullptr);
  ParamText(text, empty, empty, empty);
  return nbhooks::CautionAlert(kDamagedFileAlert) == kDamagedGoOnItem;
}

SInt16 VerifyStreamChecksum(ObjectID stream, UInt32 expected, SInt32 skipOffset) {
  if (expected == 0 || expected == ComputeStreamChecksum(stream, skipOffset)) return kChecksumGood;
  Str255 name;
  OMGetNameString(stream, name);
  return AskOpenDamagedFile(name) ? kChecksumDamagedGoOn : kChecksumDamagedStop;
}

void GetFullAndRelativePaths(const FSSpec* origin, const FSSpec* target, StringPtr relative, StringPtr full) {
  if (relative != nullptr) relative[0] = 0;
  if (full != nullptr) full[0] = 0;
  if (origin == nullptr || target == nullptr || relative == nullptr || full == nullptr) return;
  char originPath[kPathSize], targetPath[kPathSize], relativePath[kPathSize];
  if (ASI_HFSpec(origin, originPath, kPathSize) != noErr || ASI_HFSpec(target, targetPath, kPathSize) != noErr)
    return;
  ASI_CopyCtoP(targetPath, full);
  nbhooks::RelativePath(originPath, targetPath, relativePath, sizeof(Str255));
  ASI_CopyCtoP(relativePath, relative);
}

void ClearFileSpecBlock(void* block) {
  if (block != nullptr) std::memset(block, 0, kClearedSpecBlock);
}

ObjectID FindOpenStreamForFile(const FSSpec* spec, ClassID classID) {
  if (spec == nullptr) return 0;
  UInt32 count = 0;
  Handle list = nullptr;
  OMCreateObjectList(classID, &count, &list);
  if (list == nullptr) return 0;
  ObjectID found = 0;
  for (UInt32 i = 0; i < count && found == 0; ++i) {
    ObjectID o = reinterpret_cast<ObjectID*>(*list)[i];
    /* A stream without a file would make a temporary one just to answer;
       it cannot be the file asked for, so it is passed over. */
    if (OMIsSubclass(classID, kTStreamClass)) {
      StreamFileMessage fm{};
      fm.header.target = o;
      fm.header.code = kStreamGetFile;
      if (OMSendMessage(&fm.header) != kOMDone || fm.file == 0) continue;
    }
    FSSpec its{};
    FileSpecMessage m{};
    m.header.target = o;
    m.header.code = kFileGetInfo;
    m.spec = &its;
    if (OMSendMessage(&m.header) == kOMDone && SameFile(its, *spec)) found = o;
  }
  DisposeHandle(list);
  return found;
}

Boolean FileSpecExists(const FSSpec* spec) {
  if (spec == nullptr || spec->name[0] == 0) return false;
  FInfo info{};
  return HGetFInfo(spec->vRefNum, spec->parID, spec->name, &info) == noErr;
}

void LocateFile(FSSpec* spec, const FSSpec* folder, ConstStr255Param relativePath, ConstStr255Param fullPath,
                SInt16 ignored, ClassID classID) {
  (void)ignored;
  nbom::LocateFileKnownAs(spec, folder, relativePath, fullPath, classID, nullptr);
}

}  // extern "C"

namespace nbom {

void LocateFileKnownAs(FSSpec* spec, const FSSpec* folder, ConstStr255Param relativePath, ConstStr255Param fullPath,
                       ClassID classID, ConstStr255Param knownAs) {
  if (spec == nullptr) return;
  FSSpec here = folder != nullptr ? *folder : FSSpec{};
  Str255 setAside = {0};
  bool askAtOnce = spec->vRefNum == kAskAtOnce && spec->parID == kAskAtOnce;
  if (!askAtOnce) {
    if (spec->parID >= kFirstRealFolder) {
      std::memcpy(setAside, spec->name, spec->name[0] + 1u);
      if (FoundAndExists(spec->vRefNum, spec->parID, setAside, spec)) return;
    }
    if (relativePath != nullptr && relativePath[0] != 0 &&
        FoundAndExists(here.vRefNum, here.parID, relativePath, spec))
      return;
    if (fullPath != nullptr && fullPath[0] != 0 && FoundAndExists(0, 0, fullPath, spec)) return;
    if (FoundAndExists(here.vRefNum, here.parID, spec->name, spec)) return;
  }
  Str255 shown;
  std::memcpy(shown, setAside[0] != 0 ? setAside : spec->name, 256);
  /* A file never saved has no name of its own; what it held is still
     known by the name it had, which tells the user which one to pick. */
  if (shown[0] == 0 && knownAs != nullptr) std::memcpy(shown, knownAs, knownAs[0] + 1u);
  SInt16 item = kLocatePromptItem;
  if (shown[0] == 0) {
    OMGetNameOfClass(classID, true, shown);
    item = kLocateUnnamedPromptItem;
  } else {
    ASI_AnsiToMacBuf(reinterpret_cast<const char*>(shown + 1), reinterpret_cast<char*>(shown + 1), shown[0],
                     kASIPlainText);
  }
  Str255 prompt;
  GetIndString(prompt, kLocateStrings, item);
  ParamTextInPlace(prompt, shown, nullptr, nullptr, nullptr);
  StandardFileReply reply{};
  nbhooks::ChooseFileToOpen(classID, prompt, &reply);
  if (reply.sfGood != 0 && FileSpecExists(&reply.sfFile)) {
    *spec = reply.sfFile;
    return;
  }
  std::memset(spec, 0, sizeof *spec);
}

}  // namespace nbom

extern "C" {

OSErr MakeFileSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param name, FSSpec* spec) {
  return FSMakeFSSpec(vRefNum, dirID, name, spec);
}

Boolean ResolveAliasSpec(FSSpec* spec) {
  SInt32 aliasManager = 0;
  if (spec == nullptr || Gestalt(gestaltAliasMgrAttr, &aliasManager) != noErr || (aliasManager & 1) == 0)
    return false;
  Boolean isFolder = false, wasAliased = false;
  return ResolveAliasFile(spec, true, &isFolder, &wasAliased) == noErr && wasAliased;
}

SInt16 OpenResourceFileOfSpec(FSSpec* spec) {
  if (spec == nullptr) return kNoRefNum;
  ResolveAliasSpec(spec);
  SInt16 refNum = HOpenResFile(spec->vRefNum, spec->parID, spec->name, fsCurPerm);
  return refNum < 0 ? kNoRefNum : refNum;
}

}  // extern "C"
