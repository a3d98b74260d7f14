/*
** The templates menu: the view templates of the templates folder and its
** sub-folders listed in menu 6 and hierarchical sub-menus, the list cached
** in the preferences file, and a chosen template opened as a new view or
** applied to the view in front.
**
** The cached list (resource kTemplateListType 128 of the preferences file)
** is little-endian: u32 version 0x00010003, u32 folder id and i16 volume of
** the templates folder, i16 entry count, then 268 bytes an entry: i16
** volume, i32 holding folder id, the name length-prefixed in 256 bytes, u8
** alias flag, one zero byte, u32 the entry's own folder id (0 for a file).
** Folder ids are the ones of the run that scanned; opening a template finds
** every folder again by name from the templates folder inwards.
*/
#ifndef NB_SHELL_TEMPLATES_MENU_H
#define NB_SHELL_TEMPLATES_MENU_H

#include <string>
#include <vector>

#include "platform/types.h"

constexpr ResType kTemplateListType = 0xB74D646C;
constexpr SInt16 kTemplateListID = 128;
constexpr UInt32 kTemplateListVersion = 0x00010003;
constexpr size_t kTemplateListHeaderBytes = 12;
constexpr size_t kTemplateEntryBytes = 268;
/* The remembered folder: 'TEXT' 1100 of the preferences file. */
constexpr SInt16 kTemplatesFolderText = 1100;
constexpr size_t kMaxTemplatesFolderPath = 259;

struct TemplateEntry {
  SInt16 vRefNum;
  SInt32 parID;      /* the folder that holds it */
  std::string name;  /* Windows-1252, at most 255 bytes */
  UInt8 alias;       /* found as an alias (a symbolic link) */
  UInt32 dirID;      /* its own folder id when it is a folder, else 0 */
};

struct TemplateList {
  SInt32 dirID = 0;
  SInt16 vRefNum = 0;
  std::vector<TemplateEntry> entries;
};

/* The stored form; false (nothing taken) when the bytes are not a sound
   list of the current version. */
bool DecodeTemplateList(const UInt8* bytes, size_t size, TemplateList* list);
std::vector<UInt8> EncodeTemplateList(const TemplateList& list);

extern "C" {
/* At program start: the cached list when it is sound, else a scan. */
void BuildTemplatesMenu(void);
/* Menu 6 item 2: scans again; `forget` drops the remembered folder first. */
void RebuildTemplatesMenu(Boolean forget);
/* After a Save or Save As of a view set: a file saved into the templates
   folder or one of its sub-folders rebuilds the menus and the cache. */
void NoteDocumentSaved(UInt32 object);
/* A chosen item of menu 6 (after its first three) or of a sub-menu: false
   when the menu is not a templates menu or the template is not found. */
Boolean OpenTemplateFromMenu(SInt16 menuID, SInt16 item);
/* At shutdown: removes the sub-menus and frees the list. */
void DisposeTemplatesMenu(void);
}

/* For tests: the list the menus were built from. */
const TemplateList& CurrentTemplateList();
/* For tests on a real screen, where nobody answers a dialog: the folder
   is never asked for (off again for the next program start). */
void SetTemplatesFolderNeverAsked(bool never);
/* The templates folder a first start with a screen makes in the user's
   configuration folder (named as the folder beside the program would be),
   in the Windows character set; empty when it cannot be made. */
std::string MakeUserTemplatesFolder(const std::string& besideProgram);

#endif
