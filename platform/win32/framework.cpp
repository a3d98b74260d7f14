/*
** Application object and message box stand-ins (see framework.h).
*/
#include "platform/win32/framework.h"

#include <cstdio>
#include <iterator>
#include <new>
#include <vector>
#include <strings.h>

#include "platform/files/profile.h"

namespace {
win32::CWinApp* gApp = nullptr;
win32::HINSTANCE gResourceHandle = nullptr;
std::string gLastBox;
}  // namespace

namespace win32 {

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
  gLastBox = std::string(caption != nullptr ? caption : "") + ": " + (text != nullptr ? text : "");
  std::fprintf(stderr, "%s\n", gLastBox.c_str());
  return IDOK;
}

CWinApp::CWinApp() { gApp = this; }
CWinApp::~CWinApp() {
  if (gApp == this) gApp = nullptr;
}

POSITION CStringList::AddTail(LPCSTR text) {
  /* std::list takes its nodes one by one; the block size is the
     framework's promise about how often memory is asked for, which the
     list keeps only as a figure. A failed node is reported, not thrown. */
  try {
    items_.emplace_back(text);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return reinterpret_cast<POSITION>(&items_.back());
}

POSITION CStringList::GetHeadPosition() const {
  return items_.empty() ? nullptr : reinterpret_cast<POSITION>(const_cast<CString*>(&items_.front()));
}

const CString& CStringList::GetNext(POSITION& pos) const {
  const CString* at = reinterpret_cast<const CString*>(pos);
  pos = nullptr;
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (&*it != at) continue;
    auto next = std::next(it);
    if (next != items_.end()) pos = reinterpret_cast<POSITION>(const_cast<CString*>(&*next));
    return *it;
  }
  static const CString kNone;
  return kNone;
}

void CCommandLineInfo::ParseParam(LPCSTR param, BOOL flag, BOOL) {
  if (flag != 0) {
    if (strcasecmp(param, "Embedding") == 0) m_bRunEmbedded = 1;
    else if (strcasecmp(param, "Automation") == 0) m_bRunAutomated = 1;
  } else if (m_strFileName.IsEmpty() != 0) {
    m_strFileName = param;
  }
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) const {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool inWord = false;
  for (const char* p = m_lpCmdLine != nullptr ? m_lpCmdLine : ""; *p != '\0'; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((*p == ' ' || *p == '\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += *p;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    const bool flag = !w.empty() && (w[0] == '/' || w[0] == '-');
    info.ParseParam(flag ? w.c_str() + 1 : w.c_str(), flag ? 1 : 0, i + 1 == words.size() ? 1 : 0);
  }
}

UINT CWinApp::GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) const {
  return UINT(win32::GetProfileInt(section, entry, defaultValue));
}

BOOL CWinApp::WriteProfileInt(LPCSTR section, LPCSTR entry, int value) const {
  return win32::WriteProfileInt(section, entry, value) != 0 ? 1 : 0;
}

CWinApp* AfxGetApp() { return gApp; }
HINSTANCE AfxGetResourceHandle() { return gResourceHandle; }
void AfxSetResourceHandle(HINSTANCE library) { gResourceHandle = library; }

}  // namespace win32

std::string PlatformLastMessageBox() { return gLastBox; }
