/*
** The metafile clipboard formats in the form the clipboard seam carries
** (bytes in a Memory Manager handle per format). A Windows clipboard hands
** CF_METAFILEPICT as a METAFILEPICT whose last field is a metafile handle;
** bytes cannot carry a handle, so the 16-byte record keeps 0 there and the
** metafile's bits follow it. Data from the clipboard may come from anyone:
** its length is checked before the record is read and the bits are checked
** by the metafile loaders before anything is kept.
*/
#include <cstring>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"

namespace win32 {

namespace {

Handle HandleWith(const std::vector<uint8_t>& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  if (h == nullptr) {
    nbgdi::SetLastErrorCode(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

}  // namespace

Handle GdiMetaFilePictToClipboard(const METAFILEPICT* picture) {
  if (picture == nullptr || picture->hMF == nullptr) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<uint8_t> bytes;
  nble::AppendI32(&bytes, picture->mm);
  nble::AppendI32(&bytes, picture->xExt);
  nble::AppendI32(&bytes, picture->yExt);
  nble::AppendU32(&bytes, 0);
  const std::vector<uint8_t>& bits = picture->hMF->bits;
  bytes.insert(bytes.end(), bits.begin(), bits.end());
  return HandleWith(bytes);
}

HMETAFILE GdiMetaFilePictFromClipboard(Handle data, METAFILEPICT* picture) {
  if (data == nullptr || *data == nullptr || picture == nullptr) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Size size = GetHandleSize(data);
  if (size < Size(kMetaFilePictBytes)) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_DATA);
    return nullptr;
  }
  const uint8_t* b = reinterpret_cast<const uint8_t*>(*data);
  HMETAFILE mf = SetMetaFileBitsEx(UINT(size - Size(kMetaFilePictBytes)), b + kMetaFilePictBytes);
  if (mf == nullptr) return nullptr;
  *picture = {nble::GetI32(b), nble::GetI32(b + 4), nble::GetI32(b + 8), mf};
  return mf;
}

Handle GdiEnhMetaFileToClipboard(HENHMETAFILE emf) {
  if (emf == nullptr) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return HandleWith(emf->bits);
}

HENHMETAFILE GdiEnhMetaFileFromClipboard(Handle data) {
  if (data == nullptr || *data == nullptr) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return SetEnhMetaFileBits(UINT(GetHandleSize(data)), reinterpret_cast<const uint8_t*>(*data));
}

}  // namespace win32
