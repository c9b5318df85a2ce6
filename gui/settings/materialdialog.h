// "Material definition": the form of the stock shown in the 3-D view (shape,
// rendering, position of its left, front and lower faces, its size and the
// work offset the values are meant in).  A layout only: it has no handlers
// and reads or stores nothing; nothing in the program opens it yet.
// GUI thread only.
#pragma once
#include <wx/dialog.h>

class MaterialDialog : public wxDialog {
public:
    MaterialDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);
};
