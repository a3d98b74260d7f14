/*
** The CUPS queues (see printers.h). A job is created on the queue, its one
** PDF document streamed from memory and closed; the PDF never touches the
** disk, so there is no file whose name a queue or a user could change, and
** nothing is left behind when the hand-over fails half way. A job the
** server created but could not finish is cancelled, so that no half job
** waits in the queue.
*/
#include "platform/printing/printers.h"

#include <cups/cups.h>

#include <sys/socket.h>

#include <string>

#include "platform/printing/printing.h"

namespace nbprint {

namespace {

constexpr int kMaxCopies = 999;
constexpr int kConnectMilliseconds = 5000;

/* Whether a failure was for want of a server, as against a server that
   answered and said no. libcups's own status does not tell them apart
   (a missing server reads as a missing queue), so the server is asked. */
OSErr LastFailure() {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMilliseconds,
                              nullptr);
  if (http == nullptr) return kPrinterAccessErr;
  httpClose(http);
  return kPrinterJobErr;
}

}  // namespace

std::vector<Printer> ListPrinters() {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<Printer> printers;
  for (int i = 0; i < count; ++i) {
    Printer p;
    p.name = dests[i].name;
    if (dests[i].instance != nullptr) p.name += std::string("/") + dests[i].instance;
    p.isDefault = dests[i].is_default != 0;
    printers.push_back(std::move(p));
  }
  cupsFreeDests(count, dests);
  return printers;
}

OSErr SendToPrinter(const std::string& printer, const std::string& title, const std::vector<uint8_t>& pdf,
                    SInt16 copies) {
  const size_t slash = printer.find('/');
  const std::string queue = printer.substr(0, slash);
  const std::string instance = slash == std::string::npos ? std::string() : printer.substr(slash + 1);
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), instance.empty() ? nullptr : instance.c_str());
  if (dest == nullptr) return LastFailure();
  /* The instance's own settings go with the job; the copies asked for in
     the job dialog win over the instance's. */
  cups_option_t* options = nullptr;
  int optionCount = 0;
  for (int i = 0; i < dest->num_options; ++i)
    optionCount = cupsAddOption(dest->options[i].name, dest->options[i].value, optionCount, &options);
  cupsFreeDests(1, dest);
  const int wanted = copies < 1 ? 1 : copies > kMaxCopies ? kMaxCopies : copies;
  optionCount = cupsAddIntegerOption(CUPS_COPIES, wanted, optionCount, &options);

  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), title.c_str(), optionCount, options);
  cupsFreeOptions(optionCount, options);
  if (job == 0) return LastFailure();
  OSErr result = noErr;
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, title.c_str(), CUPS_FORMAT_PDF, 1) !=
      HTTP_STATUS_CONTINUE) {
    result = LastFailure();
  } else {
    const char* bytes = reinterpret_cast<const char*>(pdf.data());
    if (!pdf.empty() && cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes, pdf.size()) != HTTP_STATUS_CONTINUE)
      result = kPrinterJobErr;
    /* The document is closed either way; only a clean close is a job. */
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE && result == noErr)
      result = LastFailure();
  }
  if (result != noErr) cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
  return result;
}

}  // namespace nbprint
