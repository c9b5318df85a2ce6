// A view that uses a panel of its own floor.
#pragma once
#include "gui/panels/statuspanel.h"
