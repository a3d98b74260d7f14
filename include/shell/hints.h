/*
** Hints: the one floating Hints window of the program, which collects short
** texts for the user in four slots (alert, error, balloon, informational),
** each slot forgetting its text after a few further hints. The class keeps
** all its state as class data, so every call below works through class
** messages before the window object exists (and makes it when a hint of a
** kind that may open the window arrives).
**
** Texts are counted 8-bit characters, not terminated. Texts "FromRes" come
** from a 'Wst#' long string list: an i16 count, then per entry an i16
** length, the characters and a pad byte after an odd length; entries count
** from 1 and index 0 names entry 1.
*/
#ifndef NB_INCLUDE_HINTS_H
#define NB_INCLUDE_HINTS_H

#include <string>

#include "om.h"
#include "platform/types.h"

enum : SInt16 {
  kAlertHint = 0,
  kErrorHint = 1,
  kBalloonHint = 2,
  kInformationalHint = 3,
};

/* Class messages of the hints protocol (class 16). */
enum : SInt32 {
  kHintBalloon = 800,
  kHintInformational = 801,
  kHintError = 802,
  kHintAlert = 803,
  kHintClearAll = 804,
  kHintsWished = 805,
  kHintKindWanted = 806,
};

/* 801, 802, 803 (800 adds the place the hint is about). */
struct HintTextMessage {
  OMMessage header;
  SInt32 length;
  const unsigned char* text;
  UInt32 level; /* 803 only: 1 caution, 2 note, other stop */
};
struct BalloonHintMessage {
  OMMessage header;
  SInt32 length;
  const unsigned char* text;
  const Rect* hotRect; /* carried, not used: balloons go to the window */
  Point tip;
};
struct HintsWishedMessage {
  OMMessage header;
  UInt8 wished; /* out */
};
struct HintKindWantedMessage {
  OMMessage header;
  SInt32 kind;
  UInt8 wanted; /* out */
};

/* The hint preferences, stored as 'PREF' "HINT", little-endian. */
constexpr UInt32 kHintPreferencesVersion = 0x00010002;
constexpr size_t kHintPreferencesBytes = 20;

enum : ResType { kLongStringListType = 'Wst#' };

extern "C" {

void DisplayBalloonHint(SInt32 length, const unsigned char* text, const Rect* hotRect, Point tip);
void DisplayBalloonHintFromRes(SInt16 listID, SInt16 index, const Rect* hotRect, Point tip);
void DisplayInformationalHint(SInt32 length, const unsigned char* text);
void DisplayErrorHint(SInt32 length, const unsigned char* text);
/* An alert hint at note level: in the window, or alert 601 with the text. */
void DisplayAlertHint(SInt32 length, const unsigned char* text);
void DisplayInformationalHintFromRes(SInt16 listID, SInt16 index);
/* type 'STR ', 'STR#' or 'Wst#'; kind 0 alert (with the level), 1 error,
   3 informational; kind 2 shows nothing. */
void DisplayNonBalloonHintFromRes(SInt16 resID, SInt16 index, ResType type, SInt16 kind, UInt32 level);
}

/* The alert hint with a caller's level. */
void DisplayAlertHintWithLevel(SInt32 length, const unsigned char* text, UInt32 level);
/* The Hints window hidden when it shows, else shown (made when there is
   none) and selected. */
void ToggleHintsWindow();
/* Clears every slot (804). */
void ClearAllHints();
/* The hints-wished preference (805). */
Boolean HintsWished();

/* The text the Hints window shows now (empty without the window), and
   whether the window is showing. */
std::string HintsWindowText();
Boolean HintsWindowShowing();

/* Entry `index` of a stored 'Wst#' list (index 0 names entry 1): its
   characters in *text and their count in *length; false when the list is
   damaged or holds no such entry. Every length is checked against `size`. */
bool FindLongStringEntry(const UInt8* bytes, size_t size, SInt16 index, const UInt8** text, SInt32* length);

#endif
