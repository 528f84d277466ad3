#pragma once
// The rectangle trackers belong to the dialog and view toolkit (the frames of
// annotations use them too); this header keeps the document's includes working.
#include "acquisition/ui/RectTracker.h"
