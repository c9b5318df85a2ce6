// A panel that reaches up into a dialog folder, which includes it back.
#pragma once
#include "gui/config/settingspage.h"
