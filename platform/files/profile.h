/*
** The framework's profile: integers per (section, key), kept in one small
** text file, "profile" in the program's folder under the user's
** configuration folder ($XDG_CONFIG_HOME, else ~/.config). Section and key
** names are Windows-1252 and compared without regard to ASCII case, as the
** profile has always done.
*/
#ifndef NB_PLATFORM_FILES_PROFILE_H
#define NB_PLATFORM_FILES_PROFILE_H

#include <string>

namespace win32 {

/* The stored value, or `defaultValue` when the key is absent or unreadable. */
int GetProfileInt(const char* section, const char* entry, int defaultValue);
/* Non-zero when the value was written. A name holding a line break, a key
   holding '=' or starting with '[', or a section holding ']', is refused. */
int WriteProfileInt(const char* section, const char* entry, int value);

}  // namespace win32

/* Tests point the profile at a file of their own (UTF-8 disk path); an empty
   path returns to the user's configuration folder. */
void PlatformSetProfilePath(const std::string& utf8Path);

#endif
