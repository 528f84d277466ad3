#pragma once
// The panes of the analysis and enhancement windows: the analysis image pane,
// the function panel and the result pane (the analysis workspace), and the
// enhancement panel above the image.
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "analysis/tools/EnhFunctionFormView.h"
#include "platform/ui/DocView.h"
