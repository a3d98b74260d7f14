/*
** A scratch resource file standing as the program's preferences file for a
** test: made before the program opens its own (which then keeps it), with
** the named 'PREF' records the test stores, and deleted at the end.
*/
#ifndef NB_TESTS_SUPPORT_SCRATCH_PREFERENCES_H
#define NB_TESTS_SUPPORT_SCRATCH_PREFERENCES_H

#include <string>

namespace nbtest {

/* A fresh empty preferences file (one made before is dropped first); the
   current resource file stays current. */
void UseScratchPreferences();
/* Closes it when still open and deletes it. */
void DropScratchPreferences();
/* The named 'PREF' record's bytes ("" when none), and storing one in place
   of any of that name. */
std::string NamedPreferenceBytes(const std::string& name);
void SetNamedPreferenceBytes(const std::string& name, const std::string& bytes);

}  // namespace nbtest

#endif
