/*
** Metafile picture items and items copied as pictures: a stand-in display
** (an item that copies as a picture, paints its bounds black and exports a
** line of text) is copied, cut and duplicated through the page composite;
** the metafile items that result draw scaled into their bounds, return to
** their natural size undoably, clone, and read back from their enhanced
** and Windows parts on either platform kind. Damaged stored counts are
** refused before anything is read.
*/
#include <cstring>
#include <string>

#include "platform/display/headless.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/little_endian.h"
#include "shape_fixture.h"
#include "shell/shell_internal.h"
#include "value_text.h"
#include "view_items_metafiles.h"
#include "view_set.h"

namespace drawtest {
namespace {

using namespace win32;

// Colours as Pixel returns them, with the top byte masked off.
constexpr UInt32 kBlack = 0x000000;
constexpr UInt32 kWhite = 0xFFFFFF;

/* A table or graph as far as copying goes: copied as a picture, with text
   whose missing values say which missing-value text was in use. */
OMStatus TestDisplay(OMMessage* m) {
  switch (m->code) {
    // Both questions get the answer 1: the item is copied as a picture, and it has text to go with
    // it.
    case kItemCopyAsPicture:
    case kItemHasText: OMArgs<ItemByteMessage>(m).value = 1; return kOMDone;
    case kItemExportText: {
      // The switch is read at the moment of export, so the stored text later shows which setting
      // was in force during the copy.
      const std::string text = std::string("Mean\t") + (AlternateMissingTextInUse() ? "alt" : "std") + "\r";
      return DataStreamWrite(OMArgs<ItemExportTextMessage>(m).stream, text.data(), UInt32(text.size()));
    }
    case kItemDraw: {
      // Paints in the item's own coordinates, so a recording has to map them before the picture
      // can be drawn elsewhere or scaled.
      const Rect b = reinterpret_cast<ViewItemRecord*>(*m->data)->bounds;
      ForeColor(blackColor);
      PaintRect(&b);
      return kOMDone;
    }
    default: return TestItem(m);
  }
}

// Pictures are recorded from TestDisplay items and then drawn into port_, a 200 by 120 test port
// whose pixels are compared. The platform kind and the view settings decide what sort of picture
// item is made, so each test sets those it depends on.
class MetafileItems : public ShapeTest {
 protected:
  void SetUp() override {
    ShapeTest::SetUp();
    InitGraf(&qd.thePort);
    nbdisplay::UseHeadless(400, 300);
    InitWindows();   // items are recorded in a hidden window
    display_ = AddClass(TestDisplay, kTViewItemClass, "TestDisplay", 'TDSP');
    port_ = nbtest::NewTestPort(200, 120);
    SetPort(port_);
    // Kept before any test puts its own settings in place.
    savedSettings_ = ViewClassSettings();
  }
  // The platform kind and the settings outlive the test and are put back. The saved settings must
  // be current again before settings_ is disposed, and the port's GDI side is released before the
  // port itself.
  void TearDown() override {
    nbshell::Globals().platformKind = nbshell::kPlatformUnknown;
    SetViewClassSettings(savedSettings_);
    if (settings_ != nullptr) DisposeHandle(settings_);
    GdiReleasePort(port_);
    nbtest::DisposeTestPort(port_);
    ShapeTest::TearDown();
  }
  // The handle is made on the first call and reused. It is filled with the defaults each time, so
  // nothing carries over from an earlier call, and then only the byte for keeping text is set.
  void KeepTextWithPictures(bool on) {
    if (settings_ == nullptr) settings_ = NewHandleClear(kViewSettingsBytes);
    ViewDefaultClassSettings(reinterpret_cast<UInt8*>(*settings_));
    (*settings_)[17] = on ? 1 : 0;
    SetViewClassSettings(settings_);
  }
  static void OnWin32s(bool on) {
    nbshell::Globals().platformKind = on ? nbshell::kPlatformWin32s : nbshell::kPlatformNT;
  }
  /* A display painting (50, 100)-(70, 140) black: its extent, which is
     what gets recorded, is a pixel larger on every side. */
  ObjectID NewDisplay() {
    ObjectID d = OMNewObject(display_, document_);
    Attach(d, page_);
    EXPECT_EQ(SetBounds(d, Rect{50, 100, 70, 140}), kOMDone);
    return d;
  }
  // Makes a new display for each picture. With page_ as the owner, the picture ends up in the
  // page's document, as the double-click test checks.
  ObjectID PictureOfDisplay(ObjectID owner = 0) {
    ObjectID made = ItemToMetafileItem(view_, NewDisplay(), owner);
    EXPECT_NE(made, 0u);
    return made;
  }
  UInt32 Pixel(SInt16 h, SInt16 v) { return nbtest::PortPixel(port_, h, v) & 0xFFFFFF; }
  /* Draws the item on a white port with bounds (0, 0, height, width). */
  void DrawAt(ObjectID item, SInt16 width, SInt16 height) {
    // With the bounds at the origin, port coordinates and positions within the picture are the
    // same.
    ASSERT_EQ(SetBounds(item, Rect{0, 0, height, width}), kOMDone);
    SetPort(port_);
    BackColor(whiteColor);
    // The whole port is erased, not only the item's bounds, so black left by an earlier drawing
    // cannot pass for this one. EraseRect uses the background colour, hence the BackColor before
    // it.
    EraseRect(&port_->portRect);
    Draw(item);
  }
  /* The picture of the display drawn at its natural size and at twice it:
     black inside the painted bounds only. */
  void ExpectDisplayDrawn(ObjectID item) {
    // The painted 40 by 20 plus one pixel on every side gives 42 by 22. The item must have its
    // natural size on entry, and it is left at 84 by 44.
    const Rect b = Bounds(item);
    ASSERT_EQ(b.right - b.left, 42);
    ASSERT_EQ(b.bottom - b.top, 22);
    DrawAt(item, 42, 22);
    // Black covers 1 to 40 across and 1 to 20 down. The samples lie a pixel inside those edges, in
    // the white border, and beyond the item at 45.
    EXPECT_EQ(Pixel(2, 2), kBlack);
    EXPECT_EQ(Pixel(39, 19), kBlack);
    EXPECT_EQ(Pixel(0, 0), kWhite);
    EXPECT_EQ(Pixel(41, 21), kWhite);
    EXPECT_EQ(Pixel(45, 10), kWhite);
    // At twice the size the border is two pixels wide and black covers 2 to 81 across and 2 to 41
    // down, so 83, 43 must be white.
    DrawAt(item, 84, 44);
    EXPECT_EQ(Pixel(3, 3), kBlack);
    EXPECT_EQ(Pixel(80, 40), kBlack);
    EXPECT_EQ(Pixel(0, 0), kWhite);
    EXPECT_EQ(Pixel(83, 43), kWhite);
    EXPECT_EQ(Pixel(100, 20), kWhite);
  }
  /* What the item exports as text; nothing from an item without text. */
  static std::string Text(ObjectID item) {
    ItemExportTextMessage out{};
    out.header.target = item;
    out.header.code = kItemExportText;
    out.stream = nbfuzz::NewMemoryStream();
    // A refused export and an export of nothing both give an empty string, so a test that expects
    // "" cannot tell them apart.
    return OMSendMessage(&out.header) == kOMDone ? Contents(out.stream) : std::string();
  }
  UInt32 Kind(ObjectID item) { return Record<MetafileItemRecord>(item).kind; }
  bool HasContent(ObjectID item) {
    const MetafileItemRecord r = Record<MetafileItemRecord>(item);
    return r.enhanced != nullptr || r.holder != nullptr;
  }
  /* Where the metafile block begins in a stored item. */
  static size_t BlockAt(const std::string& bytes) {
    // The bytes of 0x00010003, low byte first. The length is given because the tag contains zero
    // bytes, at the first of which a plain C string would end.
    const std::string tag("\x03\x00\x01\x00", 4);
    const size_t at = bytes.find(tag);
    EXPECT_NE(at, std::string::npos);
    return at;
  }
  // Overwrites four bytes in place, low byte first, whatever the machine's own order. The cast to
  // unsigned keeps the shift well defined for negative counts such as -1.
  static void PutI32(std::string* bytes, size_t at, SInt32 v) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = char(UInt32(v) >> (8 * i));
  }

  ClassID display_ = 0;
  GrafPtr port_ = nullptr;
  Handle settings_ = nullptr;
  Handle savedSettings_ = nullptr;
};

TEST_F(MetafileItems, CopyCutAndDuplicatePutPicturesOfTheDisplayWithItsText) {
  struct Case {
    bool win32s;
    bool keepText;
    ClassID expectedClass;
    UInt32 expectedKind;
  };
  // The platform kind alone decides between an enhanced and a Windows metafile, and the text
  // setting alone decides the class.
  const Case cases[] = {
      {false, true, kTMetafileTextHolderClass, kMetafileItemEnhanced},
      {false, false, kTMetafileClass, kMetafileItemEnhanced},
      {true, true, kTMetafileTextHolderClass, kMetafileItemWindows},
  };
  TestAppClipboard clipboard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.win32s ? "Win32s" : "NT");
    OnWin32s(c.win32s);
    KeepTextWithPictures(c.keepText);
    ObjectID display = NewDisplay();
    ASSERT_EQ(OMSendSimpleMsg(display, kItemSelect), kOMDone);
    ItemWordMessage m{};
    // The message goes to the page, which acts on its selected items; that is why the display is
    // selected first.
    m.header.target = page_;
    m.header.code = kItemCopy;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    std::vector<ObjectID> copies = clipboard.Objects();
    ASSERT_EQ(copies.size(), 1u);
    const ObjectID copy = copies[0];
    EXPECT_EQ(OMGetObjectClass(copy), c.expectedClass);
    EXPECT_EQ(Kind(copy), c.expectedKind);
    EXPECT_EQ(Bounds(copy), (Rect{49, 99, 71, 141}));   // the display's extent
    EXPECT_EQ(Text(copy), c.keepText ? std::string("Mean\talt\r") : std::string());
    // The text says "alt", so the alternate text was on during the export; it must be off again
    // once the copy is done.
    EXPECT_FALSE(AlternateMissingTextInUse());
    // This resizes the copy, so it has to follow the check of the copy's bounds.
    ExpectDisplayDrawn(copy);

    m.header.code = kItemDuplicate;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    // The same message is reused with another code. Duplicate answers a handle of new ids in
    // value, and the test disposes it.
    Handle made = reinterpret_cast<Handle>(m.value);
    ASSERT_EQ(Ids(made).size(), 1u);
    EXPECT_EQ(OMGetObjectClass(Ids(made)[0]), c.expectedClass);
    EXPECT_EQ(OMGetObjectDocument(Ids(made)[0]), document_);
    DisposeHandle(made);

    // Cutting comes last because it disposes the display that the earlier steps need.
    m.header.code = kItemCut;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    EXPECT_FALSE(OMValidObjectID(display));
    copies = clipboard.Objects();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(OMGetObjectClass(copies[0]), c.expectedClass);
    ClearAppClipboard();
  }
}

TEST_F(MetafileItems, RecordingRestoresTheSwitchesAndAnEmptyExtentGivesABlankPicture) {
  // Both switches start off, so one that a failed recording left on would show.
  SetDrawEverythingSwitch(false);
  SetClipToRectSwitch(false);
  ObjectID display = NewDisplay();
  // With the limit at what is already in use, further memory is refused. The display therefore has
  // to exist before this line, and the limit is lifted before the checks that follow.
  PlatformSetAllocationLimit(PlatformBytesInUse());
  EXPECT_EQ(ItemEnhMetafileOf(view_, display), nullptr);
  EXPECT_EQ(ItemWinMetafileOf(view_, display), nullptr);
  EXPECT_EQ(ItemToMetafileItem(view_, display, page_), 0u);
  PlatformSetAllocationLimit(SIZE_MAX);
  EXPECT_FALSE(GetDrawEverythingSwitch());
  EXPECT_FALSE(GetClipToRectSwitch());
  GrafPtr current = nullptr;
  GetPort(&current);
  EXPECT_EQ(current, port_);

  ObjectID empty = NewItem(Rect{0, 0, 0, 0});
  ASSERT_EQ(SetBounds(empty, kViewEmptyRect), kOMDone);
  // An empty extent is not a failure: it must give a real metafile whose header can be read. The
  // handle belongs to the test, which deletes it.
  HENHMETAFILE emf = ItemEnhMetafileOf(view_, empty);
  ASSERT_NE(emf, nullptr);
  ENHMETAHEADER header{};
  EXPECT_EQ(GetEnhMetaFileHeader(emf, sizeof header, &header), sizeof header);
  DeleteEnhMetafileHandle(emf);
}

TEST_F(MetafileItems, ADoubleClickReturnsAStretchedPictureToItsNaturalSizeUndoably) {
  ObjectID item = PictureOfDisplay(page_);
  EXPECT_EQ(OMGetObjectDocument(item), document_);
  // Made this way, the picture starts at the origin and not at the display's own place on the
  // page.
  EXPECT_EQ(Bounds(item), (Rect{0, 0, 22, 42}));
  Map(item, Rect{0, 0, 22, 42}, Rect{10, 20, 110, 220});
  ASSERT_EQ(Bounds(item), (Rect{10, 20, 110, 220}));
  ASSERT_EQ(OMSendSimpleMsg(item, kItemOptionsAgain), kOMDone);
  // The top left corner stays at {10, 20}; only the size returns to 22 high and 42 wide, which
  // gives bottom 32 and right 62.
  EXPECT_EQ(Bounds(item), (Rect{10, 20, 32, 62}));
  ObjectID t = DocumentTransaction(document_);
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(Bounds(item), (Rect{10, 20, 110, 220}));
  OMDisposeObject(&redo);

  // No pen or fill of its own, and only a Windows-metafile item answers
  // its holder.
  SetPenWidth(item, 0x00050000);
  EXPECT_EQ(Style(item).present, 0);
  ItemHandleMessage ask{};
  ask.header.target = item;
  ask.header.code = kItemGetPicture;
  EXPECT_EQ(OMSendMessage(&ask.header), 6);
  EXPECT_EQ(ask.handle, nullptr);
}

TEST_F(MetafileItems, ClonesOwnTheirMetafileAndText) {
  KeepTextWithPictures(true);
  for (bool win32s : {false, true}) {
    OnWin32s(win32s);
    ObjectID holder = PictureOfDisplay(page_);
    ObjectID clone = OMCloneObject(holder, document_);
    ASSERT_NE(clone, 0u);
    // Copies of the records, taken so that the handles can still be compared; they must not be
    // used once the holder is disposed.
    const MetafileTextRecord a = Record<MetafileTextRecord>(holder);
    const MetafileTextRecord b = Record<MetafileTextRecord>(clone);
    EXPECT_NE(b.text, a.text);
    if (win32s) {
      ASSERT_NE(a.metafile.holder, nullptr);
      EXPECT_NE(b.metafile.holder, a.metafile.holder);
    } else {
      ASSERT_NE(a.metafile.enhanced, nullptr);
      EXPECT_NE(b.metafile.enhanced, a.metafile.enhanced);
    }
    // With the original gone, the clone can draw and export only from what it owns.
    OMDisposeObject(&holder);
    EXPECT_EQ(Text(clone), "Mean\talt\r");
    ExpectDisplayDrawn(clone);
  }
  OnWin32s(false);
  // A holder that was never given a picture must clone as well, with null text that exports as
  // nothing.
  ObjectID bare = OMNewObject(kTMetafileTextHolderClass, document_);
  ObjectID clone = OMCloneObject(bare, document_);
  ASSERT_NE(clone, 0u);
  EXPECT_EQ(Record<MetafileTextRecord>(clone).text, nullptr);
  EXPECT_EQ(Text(clone), "");
  KeepTextWithPictures(false);
  EXPECT_EQ(Text(PictureOfDisplay()), "");   // a plain metafile item has no text
}

TEST_F(MetafileItems, StoredItemsReadBackFromThePartTheirPlatformShows) {
  struct Case {
    bool writtenOnWin32s;
    bool readOnWin32s;
    UInt32 expectedKind;
  };
  // A file written on NT holds both parts, so Win32s can show the Windows one. One written on
  // Win32s has no enhanced part, so NT falls back to the Windows part too.
  const Case cases[] = {
      {false, false, kMetafileItemEnhanced},
      {false, true, kMetafileItemWindows},
      {true, false, kMetafileItemWindows},
      {true, true, kMetafileItemWindows},
  };
  KeepTextWithPictures(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.writtenOnWin32s << c.readOnWin32s);
    OnWin32s(c.writtenOnWin32s);
    ObjectID item = PictureOfDisplay(page_);
    const std::string bytes = Stored(item);
    const size_t at = BlockAt(bytes);
    // The count of enhanced bytes follows the four-byte tag, and 0 means that there is no such
    // part.
    const SInt32 e = nble::GetI32(reinterpret_cast<const UInt8*>(bytes.data()) + at + 4);
    EXPECT_EQ(e == 0, c.writtenOnWin32s);
    OnWin32s(c.readOnWin32s);
    ObjectID back = OMNewObject(kTMetafileTextHolderClass, document_);
    ASSERT_EQ(Read(back, bytes), kOMDone);
    EXPECT_EQ(Kind(back), c.expectedKind);
    EXPECT_EQ(Text(back), "Mean\talt\r");
    ExpectDisplayDrawn(back);
  }
}

TEST_F(MetafileItems, OlderFormsAreRead) {
  ObjectID item = PictureOfDisplay();
  const std::string stored = Stored(item);
  // The part of the item stored before its metafile block, reused so that only the block and what
  // follows differ.
  const std::string prefix = stored.substr(0, BlockAt(stored));
  const MetafileItemRecord r = Record<MetafileItemRecord>(item);
  // The first call, without a buffer, answers the size needed; the second fills it.
  std::vector<BYTE> emf(GetEnhMetaFileBits(r.enhanced, 0, nullptr));
  GetEnhMetaFileBits(r.enhanced, UINT(emf.size()), emf.data());
  std::vector<BYTE> wmf(GetWinMetaFileBits(r.enhanced, 0, nullptr, MM_ANISOTROPIC, nullptr));
  GetWinMetaFileBits(r.enhanced, UINT(wmf.size()), wmf.data(), MM_ANISOTROPIC, nullptr);

  // Builds a stored item in an older layout: the prefix, a block that is zero apart from its tag,
  // and then each byte array written as a handle.
  auto older = [&](UInt32 tag, const std::vector<std::vector<BYTE>>& handles) {
    ObjectID stream = nbfuzz::NewMemoryStream();
    EXPECT_EQ(DataStreamWrite(stream, prefix.data(), UInt32(prefix.size())), kOMDone);
    UInt8 block[kMetafileBlockBytes] = {};
    nble::PutU32(block, tag);
    EXPECT_EQ(DataStreamWrite(stream, block, sizeof block), kOMDone);
    for (const auto& bytes : handles) {
      Handle h = NewHandle(Size(bytes.size()));
      std::memcpy(*h, bytes.data(), bytes.size());
      EXPECT_EQ(WriteHandleToStream(stream, h), kOMDone);
      DisposeHandle(h);
    }
    return Contents(stream);
  };
  // A picture header with the mapping mode first, the width at 4 and the height at 8, in
  // hundredths of a millimetre. The last four bytes stay zero, since the metafile's bits come in
  // the second handle.
  std::vector<BYTE> picture(16, 0);
  picture[0] = MM_ANISOTROPIC;
  nble::PutI32(picture.data() + 4, 1111);   // 42 pixels
  nble::PutI32(picture.data() + 8, 581);    // 22 pixels

  ObjectID enhanced = OMNewObject(kTMetafileClass, document_);
  ASSERT_EQ(Read(enhanced, older(kMetafileItemTagEnhHandle, {emf})), kOMDone);
  EXPECT_EQ(Kind(enhanced), kMetafileItemEnhanced);
  ExpectDisplayDrawn(enhanced);

  ObjectID windows = OMNewObject(kTMetafileClass, document_);
  ASSERT_EQ(Read(windows, older(kMetafileItemTagTwoHandles, {picture, wmf})), kOMDone);
  EXPECT_EQ(Kind(windows), kMetafileItemWindows);
  ExpectDisplayDrawn(windows);

  // Win32s has no enhanced metafiles, and this form holds nothing else, so the read is refused and
  // the item stays empty.
  OnWin32s(true);
  ObjectID refused = OMNewObject(kTMetafileClass, document_);
  EXPECT_EQ(Read(refused, older(kMetafileItemTagEnhHandle, {emf})), kOMNotHandled);
  EXPECT_FALSE(HasContent(refused));
}

TEST_F(MetafileItems, DamagedCountsAreRefusedBeforeAnythingIsRead) {
  ObjectID item = PictureOfDisplay();
  const std::string stored = Stored(item);
  const size_t at = BlockAt(stored);
  const SInt32 e = nble::GetI32(reinterpret_cast<const UInt8*>(stored.data()) + at + 4);
  const SInt32 w = nble::GetI32(reinterpret_cast<const UInt8*>(stored.data()) + at + 8);
  // The cases count on both parts being present in the stored item, which these two checks make
  // certain.
  ASSERT_GE(e, 88);
  ASSERT_GE(w, 17);
  struct Case {
    const char* what;
    bool win32s;
    SInt32 e, w;
    SInt32 tag;
    OMStatus expected;
  };
  // A Windows count of 16 leaves no room for bits, so 17 is the least that has any. In the fourth
  // case E is good by itself, but E + 0x7FFFFFF0 passes the largest signed 32-bit value, so a
  // wrapped sum would look small enough.
  const Case cases[] = {
      {"negative E", false, -1, w, 0x00010003, kOMNotHandled},
      {"negative W", false, e, -5, 0x00010003, kOMNotHandled},
      {"E beyond the stream", false, 0x7FFFFFF0, w, 0x00010003, eofErr},
      {"E and W beyond the stream together", false, e, 0x7FFFFFF0, 0x00010003, eofErr},
      {"no Windows bits after E = 0", false, 0, 16, 0x00010003, kOMNotHandled},
      {"no Windows bits on Win32s", true, e, 16, 0x00010003, kOMNotHandled},
      {"enhanced part too short, no Windows bits", false, 40, 0, 0x00010003, kOMNotHandled},
      {"unknown tag", false, e, w, 0x00010004, kOMWrongRecordVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnWin32s(c.win32s);
    std::string bytes = stored;
    PutI32(&bytes, at, c.tag);
    PutI32(&bytes, at + 4, c.e);
    PutI32(&bytes, at + 8, c.w);
    ObjectID back = OMNewObject(kTMetafileClass, document_);
    EXPECT_EQ(Read(back, bytes), c.expected);
    // A refused item must hold neither an enhanced metafile nor a holder.
    EXPECT_FALSE(HasContent(back));
  }
  // A short enhanced part with a Windows part is the Windows part converted.
  OnWin32s(false);
  // The enhanced part lies between the block and the Windows part. Its e bytes are replaced by 40
  // zeros, and the count is then set to 40 so that the Windows part is still found.
  std::string bytes = stored.substr(0, at + kMetafileBlockBytes) + std::string(40, '\0') +
                      stored.substr(at + kMetafileBlockBytes + size_t(e));
  PutI32(&bytes, at + 4, 40);
  ObjectID converted = OMNewObject(kTMetafileClass, document_);
  ASSERT_EQ(Read(converted, bytes), kOMDone);
  EXPECT_EQ(Kind(converted), kMetafileItemEnhanced);
  ASSERT_TRUE(HasContent(converted));
  // The one-pixel bounds are only a starting point. Fitting keeps the corner at {5, 5} and takes
  // the size from the picture: 5 + 22 = 27 and 5 + 42 = 47.
  ASSERT_EQ(SetBounds(converted, Rect{5, 5, 6, 6}), kOMDone);
  ASSERT_EQ(MetafileItemFitToPicture(converted), kOMDone);
  EXPECT_EQ(Bounds(converted), (Rect{5, 5, 27, 47}));   // the stored part's extents
}

}  // namespace
}  // namespace drawtest
