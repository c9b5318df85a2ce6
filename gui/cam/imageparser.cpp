#include "gui/cam/imageparser.h"

#include <wx/filename.h>
#include <wx/log.h>

#include "config/configfiles.h"
#include "gui/cam/BMP_Import.h"

ImageParser::ImageParser(const wxString& fileName) : m_inputName(fileName)
{
    wxFileName out(fileName);
    out.SetExt("nc");
    m_outputName = out.GetFullPath();
}

int ImageParser::Load()
{
    wxLogNull quiet; // a file that is no image is the next importer's
    m_loaded = wxImage::CanRead(m_inputName) && m_image.LoadFile(m_inputName, wxBITMAP_TYPE_ANY, -1);
    return m_loaded ? 100 : 0;
}

bool ImageParser::RunImport(wxWindow* parent)
{
    if (!m_loaded)
        return false;
    auto* dlg = new BMP_Import(parent, this);
    if (dlg->ShowModal() == wxID_OK) {
        dlg->SaveSettings(GuiSettingsFile);
        m_loaded = dlg->WriteGCode();
    } else {
        m_loaded = false;
    }
    dlg->Destroy();
    return m_loaded;
}

namespace {

class ImageEntry : public DrawingImporter {
public:
    ImageEntry(const wxString& f, wxWindow* p) : parser(f), parent(p) {}
    int Recognise() override { return parser.Load(); }
    bool Import() override { return parser.RunImport(parent); }
    wxString NcFile() const override { return parser.GetOutputFileName(); }

private:
    ImageParser parser;
    wxWindow* parent;
};

} // namespace

DrawingImporterFactory ImageImporter(wxWindow* parent)
{
    return [parent](const wxString& f) { return std::make_unique<ImageEntry>(f, parent); };
}
