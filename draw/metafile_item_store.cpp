/*
** The stored form of a metafile item (class 141), after the shape's
** blocks: a 20-byte block (tag 0x00010003, E, W, 8 zero bytes), E bytes of
** enhanced-metafile bits, then W bytes of a Windows-metafile part (the
** 16-byte METAFILEPICT, then the Windows-metafile bits). All little-endian.
**
** An enhanced item writes both parts, its picture converted to a Windows
** metafile as well, so that a reader that can only show Windows metafiles
** (Win32s) still shows it; a reader takes the part the running platform
** can show. Two older forms are read and never written: 0x00010002, a
** Windows metafile as two stored handles (the holder, then the bits), and
** 0x00010001, an enhanced metafile as one stored handle of its bits.
**
** E and W are checked before anything is read: neither may be negative,
** both together must lie within the bytes the stream still holds, and a
** Windows-metafile part that is read must hold more than its
** METAFILEPICT. A failed read leaves no metafile behind.
*/
#include <vector>

#include "app_shell.h"
#include "draw/metafile_item_internal.h"
#include "platform/gdi/gdi.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"

using namespace win32;

namespace {

using namespace nbmetafile;

/* A Windows-metafile part must hold its METAFILEPICT and at least one
   byte of bits. */
constexpr SInt32 kSmallestWindowsPart = SInt32(kStoredMetafilePictBytes) + 1;
/* The older form's holder: mapping mode and the two extents at least. */
constexpr Size kSmallestStoredHolder = 12;

/* ---- Writing ---- */

template <typename Fill>
OMStatus TakeBits(std::vector<BYTE>* bits, Fill fill) {
  const UINT size = fill(0u, nullptr);
  if (size == 0) return kBadMetafile;
  bits->resize(size);
  if (fill(size, bits->data()) != size) return WindowsErrorStatus();
  return kOMDone;
}

struct StoredParts {
  std::vector<BYTE> enhanced;
  std::vector<BYTE> windows;
  METAFILEPICT picture{};
};

OMStatus GatherParts(const MetafileItemRecord& r, StoredParts* parts) {
  if (r.kind == kMetafileItemWindows) {
    const MetafileHolder* holder = nbdraw::RecordAs<MetafileHolder>(r.holder);
    const HMETAFILE mf = holder == nullptr ? nullptr : holder->picture.hMF;
    if (holder != nullptr) parts->picture = holder->picture;
    return TakeBits(&parts->windows, [mf](UINT bytes, BYTE* buffer) { return GetMetaFileBitsEx(mf, bytes, buffer); });
  }
  if (r.kind != kMetafileItemEnhanced) return kNotThatKind;
  const HENHMETAFILE emf = r.enhanced;
  OMStatus status =
      TakeBits(&parts->enhanced, [emf](UINT bytes, BYTE* buffer) { return GetEnhMetaFileBits(emf, bytes, buffer); });
  if (status != kOMDone) return status;
  ENHMETAHEADER header{};
  if (GetEnhMetaFileHeader(emf, sizeof header, &header) < kEnhMetaHeaderBytes) return kBadMetafile;
  parts->picture.mm = MM_ANISOTROPIC;
  parts->picture.xExt = FrameExtent(header.rclFrame.left, header.rclFrame.right);
  parts->picture.yExt = FrameExtent(header.rclFrame.top, header.rclFrame.bottom);
  /* A reference of our own, deleted here: the current port's drawing
     context would be made for the port and outlive the store whenever the
     port is never closed. */
  const HDC reference = CreateCompatibleDC(nullptr);
  status = TakeBits(&parts->windows, [emf, reference](UINT bytes, BYTE* buffer) {
    return GetWinMetaFileBits(emf, bytes, buffer, MM_ANISOTROPIC, reference);
  });
  if (reference != nullptr) DeleteDC(reference);
  return status;
}

OMStatus WriteParts(ObjectID stream, const StoredParts& parts) {
  const UInt32 e = UInt32(parts.enhanced.size());
  const UInt32 w = parts.windows.empty() ? 0 : UInt32(kStoredMetafilePictBytes + parts.windows.size());
  UInt8 block[kMetafileBlockBytes] = {};
  nble::PutU32(block, kMetafileItemBlockTag);
  nble::PutU32(block + 4, e);
  nble::PutU32(block + 8, w);
  OMStatus status = DataStreamWrite(stream, block, sizeof block);
  if (status == kOMDone && e > 0) status = DataStreamWrite(stream, parts.enhanced.data(), e);
  if (status != kOMDone || w == 0) return status;
  UInt8 picture[kStoredMetafilePictBytes] = {};
  nble::PutI32(picture, parts.picture.mm);
  nble::PutI32(picture + 4, parts.picture.xExt);
  nble::PutI32(picture + 8, parts.picture.yExt);
  status = DataStreamWrite(stream, picture, sizeof picture);
  if (status == kOMDone) status = DataStreamWrite(stream, parts.windows.data(), UInt32(parts.windows.size()));
  return status;
}

/* ---- Reading ---- */

OMStatus ReadBytes(ObjectID stream, SInt32 count, std::vector<BYTE>* bytes) {
  bytes->resize(size_t(count));
  return count == 0 ? kOMDone : DataStreamRead(stream, bytes->data(), UInt32(count));
}

/* What a read makes: one metafile of the kind. */
struct ReadContent {
  UInt32 kind = 0;
  HENHMETAFILE enhanced = nullptr;
  Handle holder = nullptr;
};

/* The Windows-metafile part of `w` bytes: its METAFILEPICT and a metafile
   made from its bits. */
OMStatus ReadWindowsPart(ObjectID stream, SInt32 w, METAFILEPICT* picture, HMETAFILE* mf) {
  *mf = nullptr;
  UInt8 header[kStoredMetafilePictBytes];
  OMStatus status = DataStreamRead(stream, header, sizeof header);
  if (status != kOMDone) return status;
  picture->mm = nble::GetI32(header);
  picture->xExt = nble::GetI32(header + 4);
  picture->yExt = nble::GetI32(header + 8);
  picture->hMF = nullptr;
  std::vector<BYTE> bits;
  status = ReadBytes(stream, w - SInt32(kStoredMetafilePictBytes), &bits);
  if (status != kOMDone) return status;
  *mf = SetMetaFileBitsEx(UINT(bits.size()), bits.data());
  return *mf == nullptr ? WindowsErrorStatus() : kOMDone;
}

OMStatus HoldWindowsMetafile(const METAFILEPICT& picture, HMETAFILE mf, ReadContent* out) {
  Handle holder = NewHandleClear(sizeof(MetafileHolder));
  if (holder == nullptr) {
    DeleteMetaFile(mf);
    return memFullErr;
  }
  MetafileHolder* h = nbdraw::RecordAs<MetafileHolder>(holder);
  h->picture = picture;
  h->picture.hMF = mf;
  out->kind = kMetafileItemWindows;
  out->holder = holder;
  return kOMDone;
}

OMStatus ReadCurrentForm(ObjectID stream, const UInt8* block, ReadContent* out) {
  const SInt32 e = nble::GetI32(block + 4);
  const SInt32 w = nble::GetI32(block + 8);
  if (e < 0 || w < 0) return kOMNotHandled;
  if (OMStatus left = StreamCheckBytesLeft(stream, UInt64(e) + UInt64(w)); left != kOMDone) return left;
  const bool windowsOnly = AppRunsOnWin32s() || e == 0;
  const bool tooShortForEnhanced = !windowsOnly && UInt32(e) < kEnhMetaHeaderBytes;
  if ((windowsOnly || tooShortForEnhanced) && w < kSmallestWindowsPart) return kOMNotHandled;

  std::vector<BYTE> enhanced;
  OMStatus status = ReadBytes(stream, e, &enhanced);
  if (status != kOMDone) return status;
  if (!windowsOnly && !tooShortForEnhanced) {
    std::vector<BYTE> skipped;
    status = ReadBytes(stream, w, &skipped);
    if (status != kOMDone) return status;
    HENHMETAFILE emf = SetEnhMetaFileBits(UINT(enhanced.size()), enhanced.data());
    if (emf == nullptr) return WindowsErrorStatus();
    out->kind = kMetafileItemEnhanced;
    out->enhanced = emf;
    return kOMDone;
  }
  METAFILEPICT picture{};
  HMETAFILE mf = nullptr;
  status = ReadWindowsPart(stream, w, &picture, &mf);
  if (status != kOMDone) return status;
  if (windowsOnly) return HoldWindowsMetafile(picture, mf, out);
  UINT size = GetMetaFileBitsEx(mf, 0, nullptr);
  std::vector<BYTE> bits(size);
  if (size == 0 || GetMetaFileBitsEx(mf, size, bits.data()) != size) {
    DeleteMetaFile(mf);
    return kBadMetafile;
  }
  DeleteMetaFile(mf);
  HENHMETAFILE emf = SetWinMetaFileBits(size, bits.data(), nullptr, &picture);
  if (emf == nullptr) return WindowsErrorStatus();
  out->kind = kMetafileItemEnhanced;
  out->enhanced = emf;
  return kOMDone;
}

OMStatus ReadTwoHandles(ObjectID stream, ReadContent* out) {
  Handle stored = nullptr, bits = nullptr;
  OMStatus status = ReadHandleFromStream(stream, &stored);
  if (status == kOMDone) status = ReadHandleFromStream(stream, &bits);
  if (status == kOMDone && (stored == nullptr || GetHandleSize(stored) < kSmallestStoredHolder || bits == nullptr)) {
    status = kOMTableDamaged;
  }
  METAFILEPICT picture{};
  HMETAFILE mf = nullptr;
  if (status == kOMDone) {
    const auto* p = reinterpret_cast<const UInt8*>(*stored);
    picture.mm = nble::GetI32(p);
    picture.xExt = nble::GetI32(p + 4);
    picture.yExt = nble::GetI32(p + 8);
    mf = SetMetaFileBitsEx(UINT(GetHandleSize(bits)), reinterpret_cast<const BYTE*>(*bits));
    if (mf == nullptr) status = WindowsErrorStatus();
  }
  if (stored != nullptr) DisposeHandle(stored);
  if (bits != nullptr) DisposeHandle(bits);
  return status == kOMDone ? HoldWindowsMetafile(picture, mf, out) : status;
}

OMStatus ReadEnhancedHandle(ObjectID stream, ReadContent* out) {
  if (AppRunsOnWin32s()) return kOMNotHandled;
  Handle bits = nullptr;
  OMStatus status = ReadHandleFromStream(stream, &bits);
  if (status != kOMDone) return status;
  if (bits == nullptr) return kOMTableDamaged;
  HENHMETAFILE emf = SetEnhMetaFileBits(UINT(GetHandleSize(bits)), reinterpret_cast<const BYTE*>(*bits));
  DisposeHandle(bits);
  if (emf == nullptr) return WindowsErrorStatus();
  out->kind = kMetafileItemEnhanced;
  out->enhanced = emf;
  return kOMDone;
}

OMStatus ReadContentBlock(ObjectID stream, ReadContent* out) {
  UInt8 block[kMetafileBlockBytes];
  OMStatus status = DataStreamRead(stream, block, sizeof block);
  if (status != kOMDone) return status;
  switch (nble::GetU32(block)) {
    case kMetafileItemBlockTag: return ReadCurrentForm(stream, block, out);
    case kMetafileItemTagTwoHandles: return ReadTwoHandles(stream, out);
    case kMetafileItemTagEnhHandle: return ReadEnhancedHandle(stream, out);
    default: return kOMWrongRecordVersion;
  }
}

}  // namespace

namespace nbmetafile {

OMStatus UseOrMakeRecord(UnflattenMessage& m, size_t size, bool* made) {
  *made = false;
  if (m.data != nullptr) return GetHandleSize(m.data) < Size(size) ? OMStatus(nilHandleErr) : kOMDone;
  m.data = NewHandleClear(Size(size));
  if (m.data == nullptr) return memFullErr;
  *made = true;
  return kOMDone;
}

OMStatus MetafileFlatten(FlattenMessage& m) {
  MetafileItemRecord* r = MetafileOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  StoredParts parts;
  OMStatus status = GatherParts(*r, &parts);
  if (status != kOMDone) return status;
  status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  return WriteParts(m.stream, parts);
}

OMStatus MetafileUnflatten(UnflattenMessage& m) {
  bool made = false;
  OMStatus status = UseOrMakeRecord(m, sizeof(MetafileItemRecord), &made);
  if (status != kOMDone) return status;
  status = OMInheritMessage(&m.header);
  ReadContent content;
  if (status == kOMDone) status = ReadContentBlock(m.stream, &content);
  if (status == kOMDone) {
    MetafileItemRecord* r = MetafileOf(m.data);
    DeleteContent(r);
    r->kind = content.kind;
    r->enhanced = content.enhanced;
    r->holder = content.holder;
  } else if (made) {
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

}  // namespace nbmetafile
