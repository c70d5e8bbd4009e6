#pragma once
// A file of a lower module that includes a higher one: the include check must refuse it.
#include "base/fine.h"
#include "core/high.h"
