#pragma once
// CPalette: the logical palette an image keeps beside its colour table. The
// display code replaces it by an empty object or by one holding the entries
// of the colour table; painting uses the colour table itself.
#include "platform/gdi/GdiObjects.h"
