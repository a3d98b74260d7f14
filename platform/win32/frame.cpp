/*
** The main frame's roles (see frame.h).
*/
#include "platform/win32/frame.h"

#include <cstring>

#include "platform/display/display.h"
#include "platform/modules/modules.h"
#include "platform/text/charsets.h"
#include "platform/win32/framework.h"

namespace win32 {

namespace {
constexpr int kMessageMax = 256;

/* The buttons of each group, left to right; a separator between groups. */
constexpr int kGroupSizes[] = {5, 7, 4, 1, 5};

/* The 3D colours of the bars (the system's button face, highlight and
   shadow). */
constexpr RGBColor kFace = {0xC0C0, 0xC0C0, 0xC0C0};
constexpr RGBColor kHighlight = {0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kShadow = {0x8080, 0x8080, 0x8080};
constexpr RGBColor kText = {0, 0, 0};
constexpr int16_t kButtonTopInset = 3;
constexpr int16_t kTextInset = 4;
constexpr int16_t kTextBaselineLift = 6;

void PaintIn(const Rect& r, const RGBColor& colour) {
  RGBForeColor(&colour);
  PaintRect(&r);
}

/* A one-pixel edge inside `r`: one colour on the top and left, another on
   the bottom and right (highlight first for a raised look, shadow first
   for a sunken one). */
void Edge(const Rect& r, const RGBColor& topLeft, const RGBColor& bottomRight) {
  RGBForeColor(&topLeft);
  MoveTo(r.left, int16_t(r.bottom - 1));
  LineTo(r.left, r.top);
  LineTo(int16_t(r.right - 1), r.top);
  RGBForeColor(&bottomRight);
  LineTo(int16_t(r.right - 1), int16_t(r.bottom - 1));
  LineTo(r.left, int16_t(r.bottom - 1));
}

std::string LibraryString(UINT id) {
  char buffer[kMessageMax];
  int n = LoadStringA(AfxGetResourceHandle(), id, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}
}  // namespace

CFrameWnd::CFrameWnd() {
  m_frameRect = nbdisplay::Current()->Bounds();
  RecalcLayout();
}

void CFrameWnd::RecalcLayout() {
  const Rect& f = m_frameRect;
  m_wndToolBar.m_rect = Rect{f.top, f.left, int16_t(f.top + m_wndToolBar.Height()), f.right};
  m_wndStatusBar.m_rect = Rect{int16_t(f.bottom - m_wndStatusBar.Height()), f.left, f.bottom, f.right};
  m_clientRect = Rect{m_wndToolBar.m_rect.bottom, f.left, m_wndStatusBar.m_rect.top, f.right};
  if (m_clientRect.bottom < m_clientRect.top) m_clientRect.bottom = m_clientRect.top;
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show) {
  if (bar == nullptr) return;
  bar->SetVisible(show != 0);
  RecalcLayout();
}

void CFrameWnd::SetMessageText(LPCSTR text) {
  m_wndStatusBar.m_text = text != nullptr ? std::string(text) : LibraryString(AFX_IDS_IDLEMESSAGE);
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM id, LPARAM text) {
  if (text != 0) SetMessageText(reinterpret_cast<LPCSTR>(text));
  else if (id == AFX_IDS_IDLEMESSAGE) SetMessageText(nullptr);
  else m_wndStatusBar.m_text = LibraryString(UINT(id));
  return 0;
}

int CToolBar::ButtonAt(Point where) const {
  if (!IsVisible()) return -1;
  for (int i = 0; i < kButtonCount; ++i) {
    const Rect r = ButtonRect(i);
    if (PtInRect(where, &r)) return i;
  }
  return -1;
}

bool CToolBar::LoadToolBar(UINT bitmapID) {
  std::vector<uint8_t> bytes;
  const size_t wanted = size_t(kButtonCount) * kIconSide * 2;
  if (bitmapID > 0x7FFF || !nbplatform::ReadModuleResource(AfxGetResourceHandle(), 'SICN', int16_t(bitmapID), &bytes) ||
      bytes.size() < wanted) {
    m_pictures.clear();
    return false;
  }
  bytes.resize(wanted);
  m_pictures = std::move(bytes);
  return true;
}

void CToolBar::SetButtonEnabled(int index, bool enabled) {
  if (index >= 0 && index < kButtonCount) m_disabled[index] = !enabled;
}

bool CToolBar::IsButtonEnabled(int index) const { return index >= 0 && index < kButtonCount && !m_disabled[index]; }

namespace {
/* Plots the set pixels of one 16-row icon with their top-left at (left,
   top), a run of set pixels per line. Rows are words as the Resource
   Manager hands them out: the program turns its small icons into processor
   order as they are read, like every icon it plots. */
void PlotIconRows(const uint8_t* rows, int16_t left, int16_t top) {
  for (int16_t y = 0; y < CToolBar::kIconSide; ++y) {
    uint16_t bits = 0;
    std::memcpy(&bits, rows + 2 * y, sizeof bits);
    for (int16_t x = 0; x < CToolBar::kIconSide;) {
      if ((bits & (0x8000u >> x)) == 0) {
        ++x;
        continue;
      }
      int16_t end = x;
      while (end + 1 < CToolBar::kIconSide && (bits & (0x8000u >> (end + 1))) != 0) ++end;
      MoveTo(int16_t(left + x), int16_t(top + y));
      LineTo(int16_t(left + end), int16_t(top + y));
      x = int16_t(end + 1);
    }
  }
}
}  // namespace

void CToolBar::DrawButton(int index) const {
  const Rect r = ButtonRect(index);
  Edge(r, kHighlight, kShadow);
  if (m_pictures.empty()) return;
  const uint8_t* rows = m_pictures.data() + size_t(index) * kIconSide * 2;
  const int16_t left = int16_t(r.left + (r.right - r.left - kIconSide) / 2);
  const int16_t top = int16_t(r.top + (r.bottom - r.top - kIconSide) / 2);
  if (m_disabled[index]) {
    /* The etched look of a disabled button: a light copy below right of
       a shadow-coloured one. */
    RGBForeColor(&kHighlight);
    PlotIconRows(rows, int16_t(left + 1), int16_t(top + 1));
    RGBForeColor(&kShadow);
  } else {
    RGBForeColor(&kText);
  }
  PlotIconRows(rows, left, top);
}

Rect CToolBar::ButtonRect(int index) const {
  if (index < 0 || index >= kButtonCount) return Rect{0, 0, 0, 0};
  int16_t left = int16_t(m_rect.left + kLeftMargin);
  int before = 0;
  for (int size : kGroupSizes) {
    if (index < before + size) break;
    before += size;
    left = int16_t(left + size * kButtonWidth + kSeparatorWidth);
  }
  left = int16_t(left + (index - before) * kButtonWidth);
  const int16_t top = int16_t(m_rect.top + kButtonTopInset);
  return Rect{top, left, int16_t(top + kButtonHeight), int16_t(left + kButtonWidth)};
}

void CFrameWnd::DrawControlBars() const {
  PenState pen;
  GetPenState(&pen);
  RGBColor foreground;
  GetForeColor(&foreground);
  PenNormal();
  if (m_wndToolBar.IsVisible()) {
    PaintIn(m_wndToolBar.m_rect, kFace);
    /* The bottom border under the docked bar. */
    Rect border = m_wndToolBar.m_rect;
    border.top = int16_t(border.bottom - 1);
    PaintIn(border, kShadow);
    for (int i = 0; i < CToolBar::kButtonCount; ++i) m_wndToolBar.DrawButton(i);
  }
  if (m_wndStatusBar.IsVisible()) {
    const Rect& bar = m_wndStatusBar.m_rect;
    PaintIn(bar, kFace);
    Rect pane = bar;
    InsetRect(&pane, 2, 2);
    Edge(pane, kShadow, kHighlight);
    if (!m_wndStatusBar.m_text.empty()) {
      Str255 text;
      const size_t n = m_wndStatusBar.m_text.size() < 255 ? m_wndStatusBar.m_text.size() : 255;
      text[0] = uint8_t(n);
      for (size_t i = 0; i < n; ++i)
        text[i + 1] = nbtext::Windows1252ToMacRoman(uint8_t(m_wndStatusBar.m_text[i]));
      RGBForeColor(&kText);
      RgnHandle savedClip = NewRgn();
      GetClip(savedClip);
      Rect inside = pane;
      InsetRect(&inside, 1, 1);
      ClipRect(&inside);
      MoveTo(int16_t(pane.left + kTextInset), int16_t(pane.bottom - kTextBaselineLift));
      DrawString(text);
      SetClip(savedClip);
      DisposeRgn(savedClip);
    }
  }
  RGBForeColor(&foreground);
  SetPenState(&pen);
}

}  // namespace win32
