/*
** What the Control Manager's files share: the state a control keeps beside
** its record (combo box items and selection, enable state, control font)
** and the geometry of its parts.
*/
#ifndef NB_PLATFORM_CONTROLS_CONTROLS_INTERNAL_H
#define NB_PLATFORM_CONTROLS_CONTROLS_INTERNAL_H

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/controls/controls.h"

namespace nbcontrols {

struct ControlExtra {
  SInt16 comboStyle = 0;           /* procID 3 only */
  std::vector<std::string> items;  /* combo items, Mac Roman */
  SInt16 selection = 0;            /* combo selection, 0 = none */
  std::string editText;            /* editable combo's field */
  bool enabled = true;
  SInt32 fontRef = -1;
};

std::unordered_map<ControlPtr, ControlExtra>& Extras();
ControlExtra* ExtraOf(ControlHandle h);

/* Scroll bar geometry: arrows are as long as the bar is thick, the thumb is
   square; a bar too short for both arrows and the thumb shows no thumb. */
struct ScrollGeometry {
  bool vertical;
  Rect up, down, track, thumb;
  bool hasThumb;
  SInt16 thumbSpan; /* pixels the thumb can travel */
};
ScrollGeometry ScrollBarGeometry(ControlPtr c);
/* Part at a local point, ignoring visibility and hiliting. */
SInt16 PartAt(ControlHandle h, Point pt);
/* The value a thumb whose leading edge sits at `offset` pixels into its
   travel stands for. */
SInt16 ThumbValue(ControlPtr c, SInt32 offset);
/* The (font, size) of a control font reference; false when unknown. */
bool ControlFontOf(SInt32 fontRef, SInt16* font, SInt16* size);

}  // namespace nbcontrols

#endif
