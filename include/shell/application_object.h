/*
** The application object: the one TApplication of the run, which anchors
** the object registry, makes the program's long-lived tool objects when the
** program starts (message 20), and keeps the application preferences (the
** font and size of data sheets, views and browsers, where temporary files
** go, three option switches) as a checksummed record in the preferences
** file: 'PREF' named "APPL", 34 bytes, little-endian.
*/
#ifndef NB_INCLUDE_APPLICATION_OBJECT_H
#define NB_INCLUDE_APPLICATION_OBJECT_H

#include "om.h"
#include "platform/types.h"

constexpr UInt32 kAppPreferencesVersion = 0x00010002;
constexpr size_t kAppPreferencesBytes = 34;

/* The record's fields (offsets in the stored record). */
struct AppPreferences {
  UInt8 startup;           /* +8: 0 once the Preferences dialog was confirmed */
  UInt8 tempInSystem;      /* +9: temporary files in the system's folder */
  SInt16 font;             /* +10 */
  SInt16 size;             /* +12 */
  UInt8 options[3];        /* +14..16 */
};

extern "C" {

/* Loads the preferences when not yet loaded; the temporary-folder byte. */
Boolean LoadAppPreferencesFlag(void);
void GetAppFontAndSize(SInt16* font, SInt16* size);
/* Option byte 0..2; 0 for another index. */
UInt8 GetAppPreferenceByte(SInt16 index);

/* The application object and the hints object of the run (0: none). */
ObjectID ApplicationObject(void);
ObjectID ApplicationHintsObject(void);
void RememberHintsObject(ObjectID hints);
/* Set once the first idle moment after start-up has passed. */
Boolean StartupIdlePassed(void);
void SetStartupIdlePassed(void);
}

/* The floating browsers the program start makes, from the browser layer
   above the shell, which installs these while the library loads; without
   them no browser is made. */
struct StartupBrowserHooks {
  OMStatus (*createVariableBrowser)(ObjectID* browser);
  OMStatus (*createResultsBrowser)(ObjectID* browser);
};
void InstallStartupBrowserHooks(const StartupBrowserHooks* hooks);

/* The preferences in force, and their stored form (version and checksum
   filled in; false when memory fails). ParseAppPreferences answers false
   for a record that is not 34 bytes of the current version with a right
   checksum. */
AppPreferences CurrentAppPreferences();
bool StoreAppPreferences(const AppPreferences& preferences, UInt8 bytes[kAppPreferencesBytes]);
bool ParseAppPreferences(const UInt8* bytes, size_t size, AppPreferences* preferences);
/* Puts `preferences` in force with the start-up flag cleared (the
   Preferences dialog was confirmed) and writes them to the preferences
   file as 'PREF' "APPL", replacing the earlier record; the default window
   rectangle follows the new font. The status of the write. */
OSErr SaveAppPreferences(const AppPreferences& preferences);
/* Tests: forget the loaded record so the next call loads it again. */
void ResetAppPreferences();
/* Tests: another object answers as the application object (0: the
   program's own again, made at the next class initialisation). */
void ReplaceApplicationObject(ObjectID object);

#endif
