/*
** The printers a job can go to besides a PDF file: the queues the CUPS
** server knows, and the hand-over of a finished job's PDF to one of them.
** The server is the one libcups finds (CUPS_SERVER, the user's and the
** system's client.conf, else the local socket); the program keeps no
** setting of its own for it.
**
** Two failures are told apart, as the program's alerts tell them apart: no
** server answers (kPrinterAccessErr), or the server or the queue refuses
** the job (kPrinterJobErr). A job the server took is a success even when
** the printer is busy: it waits in the queue as any other.
*/
#ifndef NB_PLATFORM_PRINTING_PRINTERS_H
#define NB_PLATFORM_PRINTING_PRINTERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace nbprint {

struct Printer {
  std::string name; /* the queue's name, "/instance" after it for an instance; UTF-8 */
  bool isDefault = false;
};

/* The queues of the server, in its order; empty when no server answers. */
std::vector<Printer> ListPrinters();
/* Sends the PDF document to the queue as one job titled `title` (UTF-8),
   with the server making `copies` copies. */
OSErr SendToPrinter(const std::string& printer, const std::string& title, const std::vector<uint8_t>& pdf,
                    SInt16 copies);

}  // namespace nbprint

#endif
