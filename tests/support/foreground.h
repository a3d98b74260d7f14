/*
** Moves the program into or out of the background the way the display does,
** with an activation input read by the event layer; the suspend or resume
** event it queues is taken away again so the test's own events come first.
*/
#ifndef NB_TESTS_SUPPORT_FOREGROUND_H
#define NB_TESTS_SUPPORT_FOREGROUND_H

namespace nbtest {

/* Needs the current display to be headless with no scripted input left. */
void SetInBackground(bool background);

}  // namespace nbtest

#endif
