/*
** The main frame's roles (see frame.h).
*/
#include "platform/win32/frame.h"

#include "platform/display/display.h"
#include "platform/modules/modules.h"
#include "platform/win32/framework.h"

namespace win32 {

namespace {
constexpr int kMessageMax = 256;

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

}  // namespace win32
