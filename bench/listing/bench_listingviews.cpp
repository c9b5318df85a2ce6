// The program views with a large program: the time from the request until
// the view is first shown, for the styled G-code panel (RichTextDisplay,
// the whole text into the styled-text control) and the main window's code
// list (TextDisplay, the lines of a loaded TextControl in a virtual list).
// Needs an X display (Xvfb is enough).
//
//   bench_listingviews [file.nc]   the file (default: a generated program of
//                                  about 30 MB)
//
// The last line of the output is
// "richtext_first_show_s=<n> codelist_first_show_s=<n> peak_rss_mb=<m>".
#include <wx/frame.h>
#include <wx/wx.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "bench/common/benchapp.h"
#include "bench/common/peakrss.h"
#include "bench/common/programgen.h"
#include "config/configfiles.h"
#include "gui/widgets/richtextdisplay.h"
#include "gui/listing/textdisplay.h"
#include "interp/textcontrol.h"

namespace fs = std::filesystem;

namespace {

// Shows `view` and lets it paint: the pending events run until none is
// left (bounded).
void ShowAndPaint(wxWindow* view)
{
    view->Show();
    view->Refresh();
    view->Update();
    for (int i = 0; i < 20 && wxTheApp->Pending(); ++i)
        wxTheApp->Dispatch();
    wxYield();
}

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path home = qvbench::StartBenchApp(argv, "listing");
    if (home.empty())
        return 2;
    // Some 25 bytes a block: 1.01 million blocks make about 30 MB.
    const std::string file = qvbench::BenchProgram(argc, argv, home, "large.nc", 1010000);
    if (file.empty())
        return 1;
    const double mb = fs::file_size(file) / 1048576.0;
    const wxString path = wxString::FromUTF8(file.c_str());
    double rich = 0, list = 0;
    {
        OpenParameterFiles();
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bench_listingviews", wxDefaultPosition, wxSize(900, 700));
        frame->Show();
        for (int i = 0; i < 100 && !frame->IsShownOnScreen(); ++i)
            wxYield();

        // The styled panel: the file read, decoded and styled on show.
        {
            const auto t0 = std::chrono::steady_clock::now();
            auto* panel = new RichTextDisplay(frame, wxID_ANY, wxPoint(0, 0), wxSize(880, 650));
            panel->LoadFile(path, false);
            ShowAndPaint(panel);
            rich = Seconds(t0);
            printf("richtext: chars=%zu first_show_s=%.3f\n", panel->GetText().length(), rich);
            panel->Destroy();
            wxYield();
        }
        // The code list: the text loaded with its line index, then listed.
        {
            const auto t0 = std::chrono::steady_clock::now();
            auto* text = new TextControl;
            const int first = text->LoadFile(path);
            const double load = Seconds(t0);
            auto* view = new TextDisplay(frame, wxID_ANY, wxPoint(0, 0), wxSize(880, 650),
                                         wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxLC_SINGLE_SEL);
            view->SetText(text);
            ShowAndPaint(view);
            list = Seconds(t0);
            printf("codelist: first_line=%d lines=%d load_s=%.3f first_show_s=%.3f\n", first,
                   view->GetVisibleLineCount(), load, list);
            view->SetText(nullptr);
            view->Destroy();
            wxYield();
            TextControl::Abandon(text);
        }
        frame->Destroy();
        wxYield();
        CloseParameterFiles();
    }
    printf("file=%s size_mb=%.1f\n", file.c_str(), mb);
    printf("richtext_first_show_s=%.3f codelist_first_show_s=%.3f peak_rss_mb=%.0f\n", rich, list, qvbench::PeakRssMb());
    fs::remove_all(home);
    wxEntryCleanup();
    return 0;
}
