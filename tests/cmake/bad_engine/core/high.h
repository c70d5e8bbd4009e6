#pragma once
// An engine file that includes Qt: the include check must refuse it.
#include <QString>
#include <vector>
#include "base/low.h"
