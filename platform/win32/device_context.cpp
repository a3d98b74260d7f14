/*
** Device contexts, bitmaps and fonts of the framework (see device_context.h).
*/
#include "platform/win32/device_context.h"

#include "platform/big_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/win32/framework.h"

namespace {

constexpr int kDesignPixelsPerInch = 96;
// Upper bound for either axis in PlatformSetDeviceResolution.
constexpr int kMaxPixelsPerInch = 9600;
constexpr SInt8 kReadPermission = 1;
constexpr int16_t kBitmapDepth = 32;
// A two-byte size word and the eight bytes of a Rect, the part LoadBitmap must find before it may
// read picFrame.
constexpr Size kPictureHeaderBytes = 10;
constexpr ResType kBitmapType = 0x50494354;  // 'PICT'

// One pair for the whole process: a change shows in contexts that already exist, because
// GetDeviceCaps reads these at each call.
int gPixelsX = kDesignPixelsPerInch;
int gPixelsY = kDesignPixelsPerInch;

/* The picture of bitmap `id` in the framework's resource module, detached
   from its file; nil when the module, its file or the picture is missing.
   The resource chain and the current file are left as they were. */
PicHandle ReadLibraryPicture(win32::UINT id) {
  nbplatform::ModuleFacts facts;
  // Resource ids are signed 16-bit numbers, so a larger id would turn negative in the cast further
  // down and name another resource.
  if (id > 0x7FFF || !nbplatform::GetModuleFacts(win32::AfxGetResourceHandle(), &facts)) return nullptr;
  const SInt16 saved = CurResFile();
  SInt16 refNum = PlatformResFileOfPath(facts.resourcePath.c_str());
  // A file that was already open is used as it stands and stays open; only one opened here is
  // closed again.
  const bool openedHere = refNum == -1;
  if (openedHere) refNum = PlatformOpenResFilePath(facts.resourcePath.c_str(), kReadPermission);
  if (refNum == -1) return nullptr;
  UseResFile(refNum);
  Handle h = Get1Resource(kBitmapType, SInt16(id));
  // Detaching must come before CloseResFile, which releases the resources still belonging to the
  // file. From here the handle is the caller's to free.
  if (h != nullptr) DetachResource(h);
  if (openedHere) CloseResFile(refNum);
  UseResFile(saved);
  return reinterpret_cast<PicHandle>(h);
}

}  // namespace

namespace win32 {

CBitmap::~CBitmap() { DeleteObject(); }

// The old pixels go first, so a refused size or a failed allocation leaves the bitmap empty. Sides
// stop at 0x7FFF because Rect holds 16-bit coordinates.
BOOL CBitmap::CreateBitmap(int width, int height) {
  DeleteObject();
  if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return 0;
  Rect bounds = {0, 0, int16_t(height), int16_t(width)};
  return NewGWorld(&port_, kBitmapDepth, &bounds, nullptr, nullptr, 0) == noErr ? 1 : 0;
}

BOOL CBitmap::LoadBitmap(UINT id) {
  DeleteObject();
  PicHandle picture = ReadLibraryPicture(id);
  if (picture == nullptr) return 0;
  BOOL made = 0;
  /* The header: size word, then the frame, which the Resource Manager
     has put in the processor's order as it loaded the picture. A picture
     shorter than it has no frame to read. */
  if (GetHandleSize(reinterpret_cast<Handle>(picture)) >= kPictureHeaderBytes) {
    // The differences are taken as int, so an oversized frame is refused and does not wrap: left
    // -20000 and right 20000 give 40000, which CreateBitmap turns down.
    const Rect frame = (**picture).picFrame;
    made = CreateBitmap(frame.right - frame.left, frame.bottom - frame.top);
    if (made != 0) {
      GrafPtr saved;
      GetPort(&saved);
      SetPort(port_);
      Rect target = port_->portRect;
      // Drawing into portRect moves the frame to the bitmap's origin: a frame of top 10, left 10,
      // bottom 42, right 74 fills a 64 by 32 bitmap from (0, 0).
      DrawPicture(picture, &target);
      SetPort(saved);
    }
  }
  // The picture is detached, so it is freed here on success and on failure alike.
  KillPicture(picture);
  return made;
}

BOOL CBitmap::DeleteObject() {
  if (port_ == nullptr) return 0;
  DisposeGWorld(port_);
  port_ = nullptr;
  return 1;
}

// The answer is the record's size in bytes. bmBits points at the port's own pixels and is good
// only until the bitmap is deleted or made again.
int CBitmap::GetBitmap(BitmapInfo* info) const {
  if (info == nullptr || port_ == nullptr) return 0;
  const Rect& b = port_->portBits.bounds;
  *info = BitmapInfo{0, b.right - b.left, b.bottom - b.top, port_->portBits.rowBytes & kRowBytesMask, 1,
                     WORD(kBitmapDepth), port_->portBits.baseAddr};
  return int(sizeof(BitmapInfo));
}

BOOL CFont::CreateFont(int height, int, int, int, int weight, DWORD italic, DWORD, DWORD, DWORD, DWORD, DWORD,
                       DWORD, DWORD, LPCSTR faceName) {
  description_ = FontDescription{height, weight, italic != 0 ? 1 : 0, faceName != nullptr ? faceName : ""};
  created_ = true;
  return 1;
}

// Only the flag is cleared; Description still answers the last parameters.
BOOL CFont::DeleteObject() {
  if (!created_) return 0;
  created_ = false;
  return 1;
}

CDC::~CDC() { DeleteDC(); }

BOOL CDC::CreateCompatibleDC(CDC*) {
  DeleteDC();
  memory_ = true;
  return 1;
}

// The selected bitmap is let go, not deleted: the context merely borrows it. A context that is not
// a memory one answers 0 and keeps its attached port.
BOOL CDC::DeleteDC() {
  if (!memory_) return 0;
  memory_ = false;
  selected_ = nullptr;
  return 1;
}

// The bitmap must outlive its selection, since Port reads through the pointer. Outside a memory
// context nothing is selected and the answer is nil.
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  CBitmap* previous = selected_;
  if (memory_) selected_ = bitmap;
  return previous;
}

int CDC::GetDeviceCaps(int index) const {
  if (index == LOGPIXELSX) return gPixelsX;
  if (index == LOGPIXELSY) return gPixelsY;
  return 0;
}

// A memory context without a bitmap answers nil and does not fall back to the current port, or a
// copy meant for it would land on the screen.
GrafPtr CDC::Port() const {
  if (memory_) return selected_ != nullptr ? selected_->GetSafeHandle() : nullptr;
  if (port_ != nullptr) return port_;
  GrafPtr current = nullptr;
  GetPort(&current);
  return current;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop) {
  return StretchBlt(x, y, width, height, source, sx, sy, width, height, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int sWidth,
                     int sHeight, DWORD rop) {
  GrafPtr to = Port();
  GrafPtr from = source != nullptr ? source->Port() : nullptr;
  if (to == nullptr || from == nullptr || rop != SRCCOPY) return 0;
  // Negative extents, which GDI takes as mirroring, are refused along with empty ones.
  if (width <= 0 || height <= 0 || sWidth <= 0 || sHeight <= 0) return 0;
  // Rect runs top, left, bottom, right: sx 10, sy 20, 30 wide and 40 high become {20, 10, 60, 40}.
  Rect src = {int16_t(sy), int16_t(sx), int16_t(sy + sHeight), int16_t(sx + sWidth)};
  Rect dst = {int16_t(y), int16_t(x), int16_t(y + height), int16_t(x + width)};
  GrafPtr saved;
  GetPort(&saved);
  // CopyBits works with the current port's colours and clipping, so the destination is made
  // current for the copy and the caller's port is put back after it.
  SetPort(to);
  CopyBits(&from->portBits, &to->portBits, &src, &dst, srcCopy, nullptr);
  SetPort(saved);
  return 1;
}

CWindowDC::CWindowDC(HWND window) : window_(window) {}

}  // namespace win32

bool PlatformSetDeviceResolution(int horizontal, int vertical) {
  // Both figures are checked before either is stored, so a refusal leaves the old pair whole.
  if (horizontal < 1 || vertical < 1 || horizontal > kMaxPixelsPerInch || vertical > kMaxPixelsPerInch)
    return false;
  gPixelsX = horizontal;
  gPixelsY = vertical;
  return true;
}
