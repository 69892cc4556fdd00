/*
 * Paints through a temporary brush, or not at all when creating it fails.
 */
#include "pattern/gdi_tools.h"

void FillWithNewBrush(HDC hdc, const RECT& rect, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  if (brush == nullptr) {
    return;
  }
  FillRect(hdc, &rect, brush);
  DeleteObject(brush);
}
