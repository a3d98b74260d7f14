/*
** Alerts answered by the test: while recording, every alert the program
** asks for is noted with the first ParamText text and answered with the
** item the test chose, and nothing is shown.
*/
#ifndef NB_TESTS_SUPPORT_RECORDED_ALERTS_H
#define NB_TESTS_SUPPORT_RECORDED_ALERTS_H

#include <string>

#include "platform/types.h"

namespace nbtest {

struct RecordedAlert {
  char kind; /* 's'top, 'c'aution, 'n'ote, 'p'lain */
  SInt16 id;
  std::string text;
};

/* Starts (or restarts) recording; each alert answers this item. */
void RecordAlerts(SInt16 answer);
/* Puts the program's own alerts back. */
void StopRecordingAlerts();
int AlertCount();
RecordedAlert LastAlert();

}  // namespace nbtest

#endif
