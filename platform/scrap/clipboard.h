/*
** The system clipboard seam: an ordered list of formats, each holding bytes,
** shared with other programs. The Scrap Manager and the Windows clipboard
** calls stand on it; the headless clipboard lives in the process and is the
** default (and every test's), and a windowed display installs one that
** carries text to and from the desktop.
**
** Format numbers are the Windows ones (CF_TEXT 1 ...); registered formats
** get numbers from 0xC000 (see RegisterClipboardFormatA). Text in CF_TEXT is
** Windows-1252 with CR LF line ends and a terminating zero, as the program's
** conversion callback writes and expects it; a backend that talks to the
** desktop converts at its edge.
*/
#ifndef NB_PLATFORM_SCRAP_CLIPBOARD_H
#define NB_PLATFORM_SCRAP_CLIPBOARD_H

#include <memory>
#include <vector>

#include "platform/types.h"

namespace nbclip {

class Clipboard {
 public:
  virtual ~Clipboard();
  /* The formats now held, in the clipboard's own order. */
  virtual std::vector<UInt32> Formats() = 0;
  /* False when the format is not held. */
  virtual bool Get(UInt32 format, std::vector<UInt8>* out) = 0;
  /* Empties the clipboard and makes this program its owner. */
  virtual void Empty() = 0;
  /* Adds (or replaces) one format; false when it could not be kept. */
  virtual bool Put(UInt32 format, const std::vector<UInt8>& data) = 0;
  /* Changes whenever the content changes, whoever changed it. */
  virtual UInt32 ChangeCount() = 0;
};

/* The in-process clipboard. */
class HeadlessClipboard : public Clipboard {
 public:
  std::vector<UInt32> Formats() override;
  bool Get(UInt32 format, std::vector<UInt8>* out) override;
  void Empty() override;
  bool Put(UInt32 format, const std::vector<UInt8>& data) override;
  UInt32 ChangeCount() override { return changes_; }

 private:
  struct Entry {
    UInt32 format;
    std::vector<UInt8> data;
  };
  std::vector<Entry> entries_;
  UInt32 changes_ = 0;
};

/* The current clipboard, made headless on first use. */
Clipboard* Current();
/* Installs a clipboard (ownership passes here) and answers it. */
Clipboard* Install(std::unique_ptr<Clipboard> clipboard);

}  // namespace nbclip

#endif
