// The root class's default answers and object paths.
#include <array>
#include <bit>

#include "om_fixture.h"
#include "platform/display/headless.h"
#include "platform/quickdraw/quickdraw.h"

namespace omtest {
namespace {

class RootTest : public InstalledTest {
 protected:
  void SetUp() override {
    InstalledTest::SetUp();
    plain_ = AddClass(Recording, kTObjectClass, "Plain", 'Plan');
    object_ = OMNewObject(plain_, 0);
  }
  ClassID plain_ = 0;
  ObjectID object_ = 0;
};

TEST_F(RootTest, DefaultAnswers) {
  struct Case {
    SInt32 code;
    OMStatus status;
  };
  const Case cases[] = {
      {1, 0}, {2, 0}, {10, 0}, {18, 0}, {22, 0}, {2651, 0}, {3, 3},  {4, 3},   {5, 3}, {6, 3},
      {7, 3}, {8, 3}, {11, 3}, {12, 3}, {14, 3}, {15, 3},   {25, 3}, {406, 3}, {2650, 3},
  };
  for (const Case& c : cases) {
    OMMessage m{};
    m.target = object_;
    m.code = c.code;
    EXPECT_EQ(OMOverride(&m, kTObjectClass), c.status) << c.code;
  }
  OMContainerReferenceMessage ref{};
  ref.header.target = object_;
  ref.header.code = kOMContainerReference;
  ref.extra = 9;
  EXPECT_EQ(OMSendMessage(&ref.header), kOMDone);
  EXPECT_EQ(ref.isReference, 1);
  EXPECT_EQ(ref.container, object_);
  EXPECT_EQ(ref.extra, 0u);

  Str255 name;
  GetClassDisplayName(plain_, name);
  EXPECT_EQ(Text(name), "Plain");
  GetClassDisplayName(999, name);
  EXPECT_EQ(Text(name), "????");
}

OMObjectPathMessage PathMessage(const std::string& path, Rect* frame = nullptr) {
  static std::string held;
  held = path;
  OMObjectPathMessage m{};
  m.header.code = kOMResolvePath;
  m.remaining = SInt16(held.size());
  m.path = reinterpret_cast<const unsigned char*>(held.data());
  m.resolve = 1;
  m.frame = frame;
  return m;
}

OMStatus ResolveAt(ObjectID target, OMObjectPathMessage& m) {
  m.header.target = target;
  return OMSendMessage(&m.header);
}

// The rest of a path reaches the found object with the remaining text.
std::string gRestSeen;
OMStatus PathReceiver(OMMessage* m) {
  if (m->code == kOMResolvePath) {
    auto& args = OMArgs<OMObjectPathMessage>(m);
    gRestSeen.assign(reinterpret_cast<const char*>(args.path), size_t(args.remaining));
    args.found = 4242;
    return kOMDone;
  }
  return Recording(m);
}

TEST_F(RootTest, ObjectPathsResolveAgainstTheWindowList) {
  ClassID sheet = AddClass(Recording, kTDataSetClass, "Sheet", 'Shet');
  ClassID receiverClass = AddClass(PathReceiver, kTObjectClass, "Receiver", 'Recv');
  ObjectID data = OMNewObject(sheet, 0);
  ObjectID receiver = OMNewObject(receiverClass, 0);
  InitGraf(&qd.thePort);
  nbdisplay::UseHeadless(640, 480);
  InitWindows();
  const Rect content{40, 20, 140, 220};
  auto make = [&](const char* title, ObjectID object, bool visible) {
    Str255 name;
    SetPascal(name, title);
    return NewCWindow(nullptr, &content, name, visible, documentProc, nullptr, false, SInt32(object));
  };
  make("Hidden", object_, false);
  WindowPtr floater = make("Floater", receiver, true);
  reinterpret_cast<WindowPeek>(floater)->windowKind = 9;
  make("Data", data, true);
  make("Empty", 0, true);
  const Rect frame = (**reinterpret_cast<WindowPeek>(floater)->strucRgn).rgnBBox;

  UInt32 dataSetCode = OMGetClassCode(kTDataSetClass);
  const auto codeBytes = std::bit_cast<std::array<char, 4>>(dataSetCode);
  std::string frontKind = "*frontKind=" + std::string(codeBytes.data(), codeBytes.size());
  struct Case {
    std::string path;
    OMStatus status;
    ObjectID found;
  };
  const Case cases[] = {
      {"*frontWindow", 0, receiver},
      {"*frontFloater", 0, receiver},
      {"*frontNonFloater", 0, data},
      {frontKind, 0, data},
      {"*frontKind=Nope", 0, 0},
      {"Hidden", 0, object_},  // a title matches invisible windows too
      {"hidden", 0, 0},        // titles must be identical
      {"Empty", kOMInvalidObject, 0},
  };
  for (const Case& c : cases) {
    Rect got{1, 1, 1, 1};
    OMObjectPathMessage m = PathMessage(c.path, &got);
    EXPECT_EQ(ResolveAt(object_, m), c.status) << c.path;
    EXPECT_EQ(m.found, c.found) << c.path;
    if (c.found != 0) {
      EXPECT_EQ(m.referenceKind, kOMReferenceKindObject);
      const Rect expected = c.path == "Hidden" ? Rect{} : frame;
      EXPECT_EQ(got.left, expected.left) << c.path;
      EXPECT_EQ(got.bottom, expected.bottom) << c.path;
    }
  }

  const std::string twoParts = std::string("Floater") + char(kOMPathSeparator) + "inner";
  OMObjectPathMessage m = PathMessage(twoParts);
  EXPECT_EQ(ResolveAt(object_, m), kOMDone);
  EXPECT_EQ(gRestSeen, "inner");
  EXPECT_EQ(m.found, 4242u);
  EXPECT_EQ(m.header.target, object_);  // the forward restored the header

  OMObjectPathMessage off = PathMessage("*frontWindow");
  off.resolve = 0;
  off.found = 7;
  EXPECT_EQ(ResolveAt(object_, off), kOMDone);
  EXPECT_EQ(off.found, 0u);
}

}  // namespace
}  // namespace omtest
