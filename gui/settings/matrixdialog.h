// "Axis Compensation Matrix": the 3x3 matrix with which the machine
// compensates the geometry of its X, Y and Z axes (the first element of the
// machine-coordinate transformation).  The field in row "X ->" and column
// "-> Y" is the factor of Y in the compensated X.  Diagonal entries lie in
// 0.99..1.01, the others in -0.01..0.01.  The nine fields are the dialog's
// only state; the opener stores the matrix.  GUI thread only.
#pragma once
#include "config/coordinates.h"

#include <wx/dialog.h>

#include <array>

class wxTextCtrl;

class MatrixDialog : public wxDialog {
public:
    MatrixDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);

    void SetMatrix(const Matrix3& m);
    // Each field's number; a text that is no number gives 0.
    Matrix3 GetMatrix() const;
    void OnResetButton(wxCommandEvent& event);

    // The field of entry ix = row * 3 + column.
    wxTextCtrl* GetField(int ix) const { return m_fields[size_t(ix)]; }

private:
    std::array<wxTextCtrl*, 9> m_fields{};
};
