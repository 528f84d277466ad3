#pragma once
// The device context the image may own for painting is the drawing layer's.
#include "platform/gdi/Dc.h"
