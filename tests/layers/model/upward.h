// Not built: a header of the parameter model that reaches up into the
// editor, which the layer check must refuse.
#pragma once

#include "model/parameters.h"
#include "ui/editordlg.h"
