// The picture processing of the camera views: turns a grabbed frame into the
// picture a view shows.  In this order: vertical mirror (0x02), horizontal
// mirror (0x01), grey (0x40), quarter turn clockwise (0x04), counter-
// clockwise (0x08), half turn (0x10), free turn by the camera's angle (0x20;
// a negative angle is not turned), then the cross-hair (one-pixel lines
// through the whole picture) and the circle (1200 points around the cross-
// hair pixel), then the fit: reduced to the target size with the aspect
// ratio kept, never enlarged.  The cross-hair position (percent of width and
// height) follows every geometric step; the camera's stored position never
// changes here.  A target width or height of 0 or less leaves no picture
// (`picture` becomes invalid).  Needs no display.  Threads: any; the
// program calls it on the GUI thread.
#pragma once
#include <wx/image.h>

class CamParams;

void ProcessCameraImage(const CamParams& cam, wxImage& picture, int targetWidth, int targetHeight);
