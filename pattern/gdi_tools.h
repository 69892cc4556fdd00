// The two ways the drawing steps use pens and brushes.
#ifndef PELCOR_PATTERN_GDI_TOOLS_H
#define PELCOR_PATTERN_GDI_TOOLS_H

#include <windows.h>

// A pen or brush the step has just created, selected into the DC for as
// long as this lives; then the DC gets back what it had and the object is
// deleted. An object that could not be created is neither selected nor
// deleted, so the step draws with what the DC already holds.
class SelectedTool {
 public:
  SelectedTool(HDC dc, HGDIOBJ created)
      : dc_(dc), created_(created), previous_(created != nullptr ? SelectObject(dc, created) : nullptr) {}
  ~SelectedTool() {
    if (previous_ != nullptr) SelectObject(dc_, previous_);
    if (created_ != nullptr) DeleteObject(created_);
  }
  SelectedTool(const SelectedTool&) = delete;
  SelectedTool& operator=(const SelectedTool&) = delete;

 private:
  HDC dc_;
  HGDIOBJ created_;
  HGDIOBJ previous_;
};

// A brush with no fill, for outlines.
inline HBRUSH CreateHollowBrush() {
  LOGBRUSH hollow = {};
  hollow.lbStyle = BS_NULL;
  return CreateBrushIndirect(&hollow);
}

// Paints a rectangle with a brush made for it alone.
void FillWithNewBrush(HDC hdc, const RECT& rect, COLORREF color);

#endif
