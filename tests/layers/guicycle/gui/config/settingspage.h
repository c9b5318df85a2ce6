// A dialog page that uses the panel below it: allowed on its own.
#pragma once
#include "gui/panels/statuspanel.h"
