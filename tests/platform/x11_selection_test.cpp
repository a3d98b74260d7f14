// The program's own owner of the X clipboard selection, on a private Xvfb
// server and asked by xclip as another program would: the targets it lists,
// text in each of its forms, a picture larger than one request (an INCR
// transfer), a target it does not have refused, and the selection given up
// when another client takes it. Skipped without Xvfb or xclip.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/x11_selection.h"
#include "support/xvfb_server.h"

namespace {

/* What a command wrote, byte for byte, and whether it exited 0. */
struct XclipOutput {
  std::string bytes;
  bool ok = false;
};

XclipOutput RunXclipCapturing(const std::string& command) {
  XclipOutput out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.bytes.append(buffer, n);
  out.ok = pclose(pipe) == 0;
  return out;
}

XclipOutput PasteTarget(const std::string& target) {
  return RunXclipCapturing("timeout 10 xclip -selection clipboard -t '" + target + "' -o 2>/dev/null");
}

class X11SelectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { nbtest::StartXvfb(); }
  void SetUp() override {
    if (!nbtest::XvfbRunning()) GTEST_SKIP() << nbtest::XvfbSkipReason();
    if (!nbtest::Installed("xclip")) GTEST_SKIP() << "xclip is not installed";
  }
};

TEST_F(X11SelectionTest, AnswersItsTargetsTextAndALargePictureInPieces) {
  auto selection = nbdisplay::X11Selection::Open(nullptr);
  ASSERT_NE(selection, nullptr);
  EXPECT_FALSE(selection->Owns());

  /* Text and a picture: every target listed, each text form as its
     encoding asks. */
  const std::string text = "mean\tsd\n\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\n";
  std::vector<UInt8> picture(selection->PieceBytes() * 3 + 17);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = UInt8((i * 2654435761u) >> 13);
  ASSERT_TRUE(selection->Own(nbdisplay::SelectionOffer{text, picture}));
  EXPECT_TRUE(selection->Owns());
  const XclipOutput targets = PasteTarget("TARGETS");
  ASSERT_TRUE(targets.ok);
  for (const char* target : {"TARGETS", "TIMESTAMP", "image/png", "UTF8_STRING", "text/plain;charset=utf-8", "STRING"})
    EXPECT_NE(targets.bytes.find(target), std::string::npos) << target << " in:\n" << targets.bytes;
  EXPECT_EQ(PasteTarget("UTF8_STRING").bytes, text);
  EXPECT_EQ(PasteTarget("text/plain;charset=utf-8").bytes, text);
  EXPECT_EQ(PasteTarget("STRING").bytes, "mean\tsd\n\xE9t\xE9 ?\n") << "ISO 8859-1, '?' for what it lacks";
  const XclipOutput png = PasteTarget("image/png");
  ASSERT_TRUE(png.ok);
  ASSERT_EQ(png.bytes.size(), picture.size()) << "more than one request holds: sent in pieces";
  EXPECT_EQ(std::memcmp(png.bytes.data(), picture.data(), picture.size()), 0)
      << "the same bytes, in pieces of " << selection->PieceBytes();
  EXPECT_FALSE(PasteTarget("application/x-unknown").ok) << "a target it does not have is refused";

  /* A picture alone: no text target is listed or answered. */
  ASSERT_TRUE(selection->Own(nbdisplay::SelectionOffer{"", {1, 2, 3}}));
  const XclipOutput pictureOnly = PasteTarget("TARGETS");
  EXPECT_NE(pictureOnly.bytes.find("image/png"), std::string::npos);
  EXPECT_EQ(pictureOnly.bytes.find("UTF8_STRING"), std::string::npos);
  EXPECT_FALSE(PasteTarget("UTF8_STRING").ok);
  EXPECT_EQ(PasteTarget("image/png").bytes, std::string("\x01\x02\x03"));

  /* Another client's copy takes the selection: the owner lets it go. */
  ASSERT_EQ(std::system("printf other | timeout 10 xclip -i -selection clipboard"), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (selection->Owns() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(selection->Owns());
  EXPECT_EQ(PasteTarget("UTF8_STRING").bytes, "other");
  /* Taking it back ends that client (it serves until it loses it). */
  ASSERT_TRUE(selection->Own(nbdisplay::SelectionOffer{"back", {}}));
  EXPECT_EQ(PasteTarget("UTF8_STRING").bytes, "back");
}

}  // namespace
