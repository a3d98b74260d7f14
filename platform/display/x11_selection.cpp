/*
** The program's own owner of the X CLIPBOARD selection (see
** x11_selection.h).
**
** Every call on the owner's connection runs on its thread, except opening
** and closing it around the thread's life. The display's thread hands an
** offer over and waits for the thread's word that the server gave the
** selection; the thread never waits on the display's thread, so SDL asking
** this selection for its text from there is answered like any other client.
**
** The selection is taken at a server time (a zero-length change of a
** property on the owner's window, whose notice carries the time), as
** requests older than the taking must be refused. A SelectionClear is
** believed only when the server names another owner, since a clear queued
** before a new taking of ours would otherwise end the new one.
**
** X reports a failed request (a requestor window gone in mid-transfer) to
** one process-wide handler, and SDL's ends the program. The handler put in
** place here drops the errors of the owner's connection and passes every
** other on; a transfer whose requestor went quiet is dropped after a while.
*/
#include "platform/display/x11_selection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace nbdisplay {
namespace {

constexpr auto kOwnWait = std::chrono::seconds(2);
constexpr auto kQuietTransfer = std::chrono::seconds(10);
constexpr int kIdlePollMs = 1000;
/* A ChangeProperty request's own bytes, and room to spare. */
constexpr long kRequestOverhead = 100;
constexpr char kUnknown = '?';

/* The owners' connections (a display opened anew lives beside the one it
   replaces for a moment). */
constexpr size_t kMostOwners = 4;
std::atomic<Display*> gServed[kMostOwners];
XErrorHandler gPrevious = nullptr;

int DropOwnErrors(Display* display, XErrorEvent* error) {
  for (const auto& served : gServed)
    if (served.load() == display) return 0;
  return gPrevious != nullptr ? gPrevious(display, error) : 0;
}

void NoteServed(Display* display) {
  for (auto& served : gServed) {
    Display* none = nullptr;
    if (served.compare_exchange_strong(none, display)) return;
  }
}

void ForgetServed(Display* display) {
  for (auto& served : gServed) {
    Display* was = display;
    served.compare_exchange_strong(was, nullptr);
  }
}

/* UTF-8 as ISO 8859-1, the STRING target's text: a character beyond it,
   or a byte that starts no well-formed character, becomes '?'. */
std::vector<UInt8> Latin1Of(const std::string& utf8) {
  std::vector<UInt8> out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto b = UInt8(utf8[i]);
    size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    bool wellFormed = length > 0 && i + length <= utf8.size();
    UInt32 code = length == 1 ? b : length == 2 ? (b & 0x1Fu) : length == 3 ? (b & 0x0Fu) : (b & 0x07u);
    for (size_t k = 1; wellFormed && k < length; ++k) {
      const auto c = UInt8(utf8[i + k]);
      wellFormed = (c & 0xC0) == 0x80;
      code = (code << 6) | (c & 0x3Fu);
    }
    if (!wellFormed) {
      out.push_back(UInt8(kUnknown));
      ++i;
      continue;
    }
    out.push_back(code <= 0xFF ? UInt8(code) : UInt8(kUnknown));
    i += length;
  }
  return out;
}

using Bytes = std::shared_ptr<const std::vector<UInt8>>;

/* An answer too large for one property, written piece by piece as the
   requestor deletes the last. */
struct Transfer {
  Window requestor;
  Atom property;
  Atom type;
  Bytes data;
  size_t sent;
  std::chrono::steady_clock::time_point lastMove;
};

}  // namespace

struct X11Selection::Impl {
  Display* display = nullptr;
  Display* sdlDisplay = nullptr;
  Window window = None;
  int wakeRead = -1, wakeWrite = -1;
  size_t piece = 0;
  Atom clipboard = None, targets = None, timestamp = None, incr = None, utf8 = None, textPlain = None, png = None,
       stampProperty = None;
  std::thread thread;

  /* Shared with the display's thread. */
  std::mutex mutex;
  std::condition_variable answered;
  bool quit = false;
  bool pending = false;
  SelectionOffer offer;
  UInt64 asked = 0, done = 0;
  bool taken = false;
  std::atomic<bool> owns{false};

  /* The thread's own. */
  Bytes text, latin1, picture;
  Time since = CurrentTime;
  std::vector<Transfer> transfers;

  ~Impl() {
    if (display != nullptr) {
      if (window != None) XDestroyWindow(display, window);
      XCloseDisplay(display);
    }
    ForgetServed(display);
    if (wakeRead >= 0) close(wakeRead);
    if (wakeWrite >= 0) close(wakeWrite);
  }

  void Wake() {
    const char one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeWrite, &one, 1);
  }

  void Run();
  bool Take(const SelectionOffer& next);
  void Handle(XEvent* e);
  void Answer(const XSelectionRequestEvent& r);
  bool Put(Window requestor, Atom property, Atom target);
  bool Send(Window requestor, Atom property, Atom type, const Bytes& data);
  void Continue(const XPropertyEvent& p);
  void Finish(size_t index);
  void DropQuietTransfers();
};

bool X11Selection::Impl::Take(const SelectionOffer& next) {
  const unsigned char nothing = 0;
  XChangeProperty(display, window, stampProperty, XA_STRING, 8, PropModeAppend, &nothing, 0);
  XEvent e;
  do {
    XWindowEvent(display, window, PropertyChangeMask, &e);
  } while (e.xproperty.atom != stampProperty);
  const Time at = e.xproperty.time;
  XSetSelectionOwner(display, clipboard, window, at);
  if (XGetSelectionOwner(display, clipboard) != window) return false;
  since = at;
  text = next.text.empty() ? nullptr : std::make_shared<const std::vector<UInt8>>(next.text.begin(), next.text.end());
  latin1 = next.text.empty() ? nullptr : std::make_shared<const std::vector<UInt8>>(Latin1Of(next.text));
  picture = next.png.empty() ? nullptr : std::make_shared<const std::vector<UInt8>>(next.png);
  owns.store(true);
  return true;
}

bool X11Selection::Impl::Send(Window requestor, Atom property, Atom type, const Bytes& data) {
  if (data->size() <= piece) {
    XChangeProperty(display, requestor, property, type, 8, PropModeReplace, data->data(), int(data->size()));
    return true;
  }
  /* The requestor's property changes are heard before it learns of the
     transfer, so its first deletion is not missed. */
  XSelectInput(display, requestor, PropertyChangeMask);
  const long size = long(data->size());
  XChangeProperty(display, requestor, property, incr, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&size),
                  1);
  transfers.push_back(Transfer{requestor, property, type, data, 0, std::chrono::steady_clock::now()});
  return true;
}

bool X11Selection::Impl::Put(Window requestor, Atom property, Atom target) {
  if (target == targets) {
    std::vector<long> offered = {long(targets), long(timestamp)};
    if (picture) offered.push_back(long(png));
    if (text) {
      offered.push_back(long(utf8));
      offered.push_back(long(textPlain));
      offered.push_back(long(XA_STRING));
    }
    XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered.data()), int(offered.size()));
    return true;
  }
  if (target == timestamp) {
    const long at = long(since);
    XChangeProperty(display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&at), 1);
    return true;
  }
  if (target == png && picture) return Send(requestor, property, png, picture);
  if ((target == utf8 || target == textPlain) && text) return Send(requestor, property, target, text);
  if (target == XA_STRING && latin1) return Send(requestor, property, XA_STRING, latin1);
  return false;
}

void X11Selection::Impl::Answer(const XSelectionRequestEvent& r) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = display;
  reply.xselection.requestor = r.requestor;
  reply.xselection.selection = r.selection;
  reply.xselection.target = r.target;
  reply.xselection.time = r.time;
  reply.xselection.property = None;
  /* A client from before the conventions names no property: the target
     stands for it. */
  const Atom property = r.property != None ? r.property : r.target;
  const bool current = owns.load() && r.selection == clipboard && r.owner == window &&
                       (r.time == CurrentTime || r.time >= since);
  if (current && Put(r.requestor, property, r.target)) reply.xselection.property = property;
  XSendEvent(display, r.requestor, False, NoEventMask, &reply);
}

void X11Selection::Impl::Finish(size_t index) {
  const Window requestor = transfers[index].requestor;
  transfers.erase(transfers.begin() + long(index));
  const bool more = std::any_of(transfers.begin(), transfers.end(),
                                [&](const Transfer& t) { return t.requestor == requestor; });
  if (!more) XSelectInput(display, requestor, NoEventMask);
}

void X11Selection::Impl::Continue(const XPropertyEvent& p) {
  if (p.state != PropertyDelete) return;
  for (size_t i = 0; i < transfers.size(); ++i) {
    Transfer& t = transfers[i];
    if (t.requestor != p.window || t.property != p.atom) continue;
    /* The last piece is the empty one. */
    const size_t n = std::min(piece, t.data->size() - t.sent);
    XChangeProperty(display, t.requestor, t.property, t.type, 8, PropModeReplace, t.data->data() + t.sent, int(n));
    t.sent += n;
    t.lastMove = std::chrono::steady_clock::now();
    if (n == 0) Finish(i);
    return;
  }
}

void X11Selection::Impl::DropQuietTransfers() {
  const auto now = std::chrono::steady_clock::now();
  for (size_t i = transfers.size(); i-- > 0;)
    if (now - transfers[i].lastMove > kQuietTransfer) Finish(i);
}

void X11Selection::Impl::Handle(XEvent* e) {
  switch (e->type) {
    case SelectionRequest:
      Answer(e->xselectionrequest);
      break;
    case SelectionClear:
      if (e->xselectionclear.selection == clipboard && XGetSelectionOwner(display, clipboard) != window) {
        owns.store(false);
        text = latin1 = picture = nullptr;
      }
      break;
    case PropertyNotify:
      Continue(e->xproperty);
      break;
    default:
      break;
  }
}

void X11Selection::Impl::Run() {
  for (;;) {
    while (XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
      Handle(&e);
    }
    SelectionOffer next;
    bool take = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (quit) return;
      if (pending) {
        next = std::move(offer);
        pending = false;
        take = true;
      }
    }
    if (take) {
      const bool got = Take(next);
      std::lock_guard<std::mutex> lock(mutex);
      taken = got;
      done = asked;
      answered.notify_all();
      continue;
    }
    XFlush(display);
    if (XEventsQueued(display, QueuedAlready) > 0) continue;
    pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeRead, POLLIN, 0}};
    poll(watched, 2, transfers.empty() ? -1 : kIdlePollMs);
    if ((watched[1].revents & POLLIN) != 0) {
      char drained[64];
      while (read(wakeRead, drained, sizeof drained) > 0) {
      }
    }
    DropQuietTransfers();
  }
}

X11Selection::X11Selection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<X11Selection> X11Selection::Open(SDL_Window* beside) {
  auto impl = std::make_unique<Impl>();
  const char* name = nullptr;
  if (beside != nullptr) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(beside, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    impl->sdlDisplay = info.info.x11.display;
    name = DisplayString(impl->sdlDisplay);
  }
  XInitThreads();
  impl->display = XOpenDisplay(name);
  if (impl->display == nullptr) return nullptr;
  Display* d = impl->display;
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  impl->wakeRead = pipeEnds[0];
  impl->wakeWrite = pipeEnds[1];
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  impl->window = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                               CWEventMask, &attributes);
  impl->clipboard = XInternAtom(d, "CLIPBOARD", False);
  impl->targets = XInternAtom(d, "TARGETS", False);
  impl->timestamp = XInternAtom(d, "TIMESTAMP", False);
  impl->incr = XInternAtom(d, "INCR", False);
  impl->utf8 = XInternAtom(d, "UTF8_STRING", False);
  impl->textPlain = XInternAtom(d, "text/plain;charset=utf-8", False);
  impl->png = XInternAtom(d, "image/png", False);
  impl->stampProperty = XInternAtom(d, "NUMBROOK_SELECTION_TIME", False);
  impl->piece = size_t(std::max(XMaxRequestSize(d) * 4 - kRequestOverhead, 4096L));
  XSync(d, False);
  NoteServed(d);
  XErrorHandler before = XSetErrorHandler(DropOwnErrors);
  if (before != DropOwnErrors) gPrevious = before;
  Impl* running = impl.get();
  impl->thread = std::thread([running] { running->Run(); });
  return std::unique_ptr<X11Selection>(new X11Selection(std::move(impl)));
}

X11Selection::~X11Selection() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->quit = true;
  }
  impl_->Wake();
  if (impl_->thread.joinable()) impl_->thread.join();
}

bool X11Selection::Own(SelectionOffer offer) {
  /* Processed, not only sent: the server takes the two connections'
     requests in its own order. */
  if (impl_->sdlDisplay != nullptr) XSync(impl_->sdlDisplay, False);
  std::unique_lock<std::mutex> lock(impl_->mutex);
  impl_->offer = std::move(offer);
  impl_->pending = true;
  const UInt64 ticket = ++impl_->asked;
  impl_->Wake();
  if (!impl_->answered.wait_for(lock, kOwnWait, [&] { return impl_->done >= ticket; })) return false;
  return impl_->taken;
}

bool X11Selection::Owns() const { return impl_->owns.load(); }

size_t X11Selection::PieceBytes() const { return impl_->piece; }

}  // namespace nbdisplay
