/*
 * Builds a notice window from a table of texts. The constructor does all the work: each table
 * entry becomes one static text whose face decides its font and placing, the OK and Cancel buttons
 * go below the texts, and the sizers then set the window's size. There are no handlers here, so
 * the standard wxDialog treatment of the two button ids ends a modal run.
 */
#include "gui/settings/testwarning.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

TestWarning::TestWarning(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("Warning"), pos, size, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP)
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    enum Face { Title, Lead, Plain };
    struct Line {
        wxString text;
        Face face;
    };
    // The line breaks inside the texts are part of the translation keys, so changing one also
    // loses its translation.
    const Line lines[] = {
        {_("Untested Alpha Version!"), Title},
        {_("This software release should be used with great care \nonly and at your own risk. Larger parts of "
           "the trajectory\nplanner have been re-written so there's a considerable\nchance that errors of all "
           "kinds will show up."),
         Lead},
        {_("* Be prepared for unexpected movements at any time."), Plain},
        {_("* Do not use this software for potentially dangerous machines\nor with servo drives strong enough to "
           "self destruct in the case\nof a crash."),
         Plain},
        {_("* Test all CNC programs with a dry run (\"milling air\") and \nconservative speed, first."), Plain},
        {_("* Do not run the machine unattended."), Plain},
        {_("* Insert a dummy tip (toothpick or similar) into the 3D probe \nwhen using it for the first time."),
         Plain},
        {_("* Do not use expensive tools or workpieces."), Plain},
    };
    // Title gets proportion 1 and so takes the panel's spare height; the other faces keep their
    // natural height. Plain sets no font and keeps the default one.
    for (const Line& line : lines) {
        auto* text = new wxStaticText(panel, wxID_ANY, line.text);
        if (line.face == Title) {
            text->SetFont(wxFontInfo(20).Family(wxFONTFAMILY_SWISS));
            texts->Add(text, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
            continue;
        }
        if (line.face == Lead)
            text->SetFont(wxFontInfo(10).Family(wxFONTFAMILY_SWISS).Bold());
        texts->Add(text, 0, wxALL | wxALIGN_LEFT, 5);
    }
    panel->SetSizer(texts);

    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxALL | wxALIGN_CENTER, 5);
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER, 5);
    // Fitting comes last, when both rows are in place, and replaces the size passed to the
    // constructor.
    SetSizerAndFit(top);
}
