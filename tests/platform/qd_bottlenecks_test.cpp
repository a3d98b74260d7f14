// Every drawing call reaches the port's bottleneck table, so a replacement
// (a metafile target, a streamed picture) sees all that is drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "support/qd_ascii.h"

namespace {

std::vector<std::string> gCalls;

void LogText(int16_t n, const void* t, Point a, Point b) { gCalls.push_back("text"); StdText(n, t, a, b); }
void LogLine(Point p) { gCalls.push_back("line"); StdLine(p); }
void LogRect(GrafVerb v, const Rect* r) { gCalls.push_back("rect" + std::to_string(v)); StdRect(v, r); }
void LogRRect(GrafVerb v, const Rect* r, int16_t w, int16_t h) {
  gCalls.push_back("rrect" + std::to_string(v));
  StdRRect(v, r, w, h);
}
void LogOval(GrafVerb v, const Rect* r) { gCalls.push_back("oval" + std::to_string(v)); StdOval(v, r); }
void LogArc(GrafVerb v, const Rect* r, int16_t s, int16_t a) {
  gCalls.push_back("arc" + std::to_string(v));
  StdArc(v, r, s, a);
}
void LogPoly(GrafVerb v, PolyHandle p) { gCalls.push_back("poly" + std::to_string(v)); StdPoly(v, p); }
void LogRgn(GrafVerb v, RgnHandle r) { gCalls.push_back("rgn" + std::to_string(v)); StdRgn(v, r); }
void LogBits(const BitMap* s, const Rect* a, const Rect* b, int16_t m, RgnHandle k) {
  gCalls.push_back("bits");
  StdBits(s, a, b, m, k);
}
void LogComment(int16_t k, int16_t n, Handle h) { gCalls.push_back("comment"); StdComment(k, n, h); }
int16_t LogMeas(int16_t n, const void* t, Point* a, Point* b, FontInfo* i) {
  gCalls.push_back("meas");
  return StdTxMeas(n, t, a, b, i);
}

class QDBottlenecks : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = nbtest::NewTestPort(32, 32);
    ASSERT_NE(port_, nullptr);
    SetStdProcs(&procs_);
    procs_.textProc = LogText;
    procs_.lineProc = LogLine;
    procs_.rectProc = LogRect;
    procs_.rRectProc = LogRRect;
    procs_.ovalProc = LogOval;
    procs_.arcProc = LogArc;
    procs_.polyProc = LogPoly;
    procs_.rgnProc = LogRgn;
    procs_.bitsProc = LogBits;
    procs_.commentProc = LogComment;
    procs_.txMeasProc = LogMeas;
    gCalls.clear();
  }
  void TearDown() override { nbtest::DisposeTestPort(port_); }

  void DrawEverything() {
    Rect r = {2, 2, 12, 20};
    FrameRect(&r);
    PaintOval(&r);
    FillRoundRect(&r, 6, 4, &qd.gray);
    InvertArc(&r, 0, 90);
    EraseRect(&r);
    MoveTo(0, 0);
    LineTo(10, 10);
    PolyHandle poly = OpenPoly();
    MoveTo(1, 1);
    LineTo(8, 1);
    LineTo(1, 8);
    ClosePoly();
    FramePoly(poly);
    KillPoly(poly);
    RgnHandle rgn = NewRgn();
    SetRectRgn(rgn, 0, 0, 4, 4);
    InvertRgn(rgn);
    DisposeRgn(rgn);
    uint8_t bits[1] = {0xFF};
    BitMap bm = {reinterpret_cast<Ptr>(bits), 1, {0, 0, 1, 8}};
    CopyBits(&bm, &qd.thePort->portBits, &bm.bounds, &bm.bounds, srcCopy, nullptr);
    PicComment(picGrpBeg, 0, nullptr);
    MoveTo(2, 28);
    DrawString(reinterpret_cast<const unsigned char*>("\x02" "ok"));
  }

  GrafPtr port_ = nullptr;
  QDProcs procs_;
};

TEST_F(QDBottlenecks, StandardTableHoldsTheStandardProcedures) {
  QDProcs std;
  SetStdProcs(&std);
  EXPECT_EQ(std.rectProc, &StdRect);
  EXPECT_EQ(std.textProc, &StdText);
  EXPECT_EQ(std.putPicProc, &StdPutPic);
  EXPECT_EQ(std.txMeasProc, &StdTxMeas);
}

TEST_F(QDBottlenecks, EveryCallGoesThroughTheTable) {
  port_->grafProcs = &procs_;
  DrawEverything();
  StringWidth(reinterpret_cast<const unsigned char*>("\x01" "x"));
  const std::vector<std::string> expected = {"rect0", "oval1", "rrect4", "arc3", "rect2", "line",
                                             "line", "line", "poly0", "rgn3", "bits", "comment",
                                             "text", "meas"};
  EXPECT_EQ(gCalls, expected);
}

TEST_F(QDBottlenecks, PlaybackDrawsThroughTheCurrentPortsTable) {
  Rect frame = {0, 0, 32, 32};
  PicHandle pic = OpenPicture(&frame);
  DrawEverything();
  ClosePicture();
  port_->grafProcs = &procs_;
  DrawPicture(pic, &frame);
  port_->grafProcs = nullptr;
  // Comments are not played; polygon outlines traced while it was open were
  // not recorded.
  const std::vector<std::string> expected = {"rect0", "oval1", "rrect4", "arc3", "rect2", "line",
                                             "poly0", "rgn3", "bits", "text"};
  EXPECT_EQ(gCalls, expected);
  KillPicture(pic);
}

}  // namespace
