// The ConstruCAM options dialog answered by a test: gives `choice` (or
// cancels when `ok` is false) and counts how often it was asked.
#pragma once

#include "cam/importfilter.h"

struct FakeConstruCam : ConstruCamDialog {
    bool ok = true;
    ConstruCamChoice choice;
    int shown = 0;
    bool Show(wxWindow*, ConstruCamChoice& c) override
    {
        ++shown;
        c = choice;
        return ok;
    }
};
