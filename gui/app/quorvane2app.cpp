// Application object (start-up scaffold).
#include <wx/wx.h>
#include "config/constants.h"

class Quorvane2App : public wxApp {
public:
    bool OnInit() override
    {
        auto* f = new wxFrame(nullptr, wxID_ANY, Constants::AppName());
        f->Show();
        return true;
    }
};

wxIMPLEMENT_APP_NO_MAIN(Quorvane2App);

int QuorvMain(int argc, char** argv)
{
    return wxEntry(argc, argv);
}
