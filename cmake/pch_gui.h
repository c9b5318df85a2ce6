// Precompiled header of the GUI libraries (full wx GTK port).
#pragma once
#include "pch_core.h"
#include <wx/wx.h>
