/*
** What the formula window files share: the undo snapshot, the compile set's
** three strings, token helpers and the program-wide state of the class.
*/
#ifndef NB_UI_FORMULA_WINDOW_INTERNAL_H
#define NB_UI_FORMULA_WINDOW_INTERNAL_H

#include <string>
#include <vector>

#include "formula_windows.h"
#include "platform/types.h"

namespace nbfwin {

/* The three strings of the compile set (each at most 5 characters). */
struct CompileStrings {
  std::string listSeparator = ",";
  std::string placeholder;
  std::string continuation;
};
CompileStrings GetCompileStrings(const ExpressionWindowRecord* w);

/* One token of a text: its type, offset and length in that text. */
struct TextToken {
  SInt16 type;
  SInt32 start;
  SInt32 length;
};
/* False when the text does not tokenize. */
bool Tokenize(const char* text, SInt32 length, std::vector<TextToken>* tokens);

/* The editor's whole text. */
std::string EditorText(TEHandle te);

/* Snapshot before an edit: kind 7 only when the kind is not already 7. */
void TakeSnapshot(ObjectID window, ExpressionWindowRecord* w, SInt32 kind);
inline void TakeTypingSnapshot(ObjectID window, ExpressionWindowRecord* w) {
  if (w->undoKind != kExprUndoTyping) TakeSnapshot(window, w, kExprUndoTyping);
}

/* The window object whose record this is (its window's reference constant). */
ObjectID WindowObjectOf(const ExpressionWindowRecord* w);

/* Program-wide state of the class. */
struct ClassState {
  UInt32 tag = kExprWinPreferenceTag;
  UInt32 checksum = 0;
  SInt16 font = 1;
  SInt16 size = 9;
  Point nextPosition = {0, 0};
  SInt32 openCount = 0;
  UInt32 lastCompletion = 0;
  bool completionSet = false;
  /* What a completion wrote beyond the typed prefix, up to the selection
     it left ("n(" when "Mea" became "Mean(?, AllRows)"), with that
     selection: keys repeating it while the selection stays are dropped. */
  std::string completedRest;
  SInt32 completedSelStart = 0;
  SInt32 completedSelEnd = 0;
  ObjectID conditionalFunction = 0;
  bool conditionalLooked = false;
};
ClassState& State();

/* The function set an expression class compiles with; 0 when none. */
ObjectID FunctionSetOfClass(ClassID expressionClass);

/* A 'Wst#' or STR# text. */
std::string IndexedText(SInt16 list, SInt16 item);

/* Sends 1134 (focus) and 1138 (inserted) and the like with no arguments. */
OMStatus SendWord(ObjectID window, SInt32 code, UInt32 word);
/* Moves the window's editor onto a field (0 the formula). */
inline OMStatus SendFocus(ObjectID window, SInt32 field) {
  return SendWord(window, kExprWinFocusField, UInt32(field));
}

}  // namespace nbfwin

#endif
