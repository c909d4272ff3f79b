// The GDI object's property items.
#include "gdiplus/TGDI.h"

// The held image carries no property items yet, so there is nothing to copy.
void TGDI::carryPropertyItems(const imaging::GpBitmap&, imaging::GpBitmap&) {}
