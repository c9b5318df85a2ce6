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
    if (m_loaded)
        FlattenOnWhite(m_image);
    return m_loaded ? 100 : 0;
}

void FlattenOnWhite(wxImage& image)
{
    if (!image.IsOk())
        return;
    unsigned char* rgb = image.GetData();
    const size_t n = static_cast<size_t>(image.GetWidth()) * static_cast<size_t>(image.GetHeight());
    if (image.HasAlpha()) {
        const unsigned char* alpha = image.GetAlpha();
        for (size_t i = 0; i < n; ++i) {
            const unsigned a = alpha[i];
            for (int k = 0; k < 3; ++k) {
                unsigned char& c = rgb[3 * i + k];
                c = static_cast<unsigned char>((c * a + 255u * (255u - a) + 127u) / 255u);
            }
        }
        image.ClearAlpha();
    }
    if (image.HasMask()) {
        const unsigned char mr = image.GetMaskRed(), mg = image.GetMaskGreen(), mb = image.GetMaskBlue();
        for (size_t i = 0; i < n; ++i)
            if (rgb[3 * i] == mr && rgb[3 * i + 1] == mg && rgb[3 * i + 2] == mb)
                rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = 255;
        image.SetMask(false);
    }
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
    DrawingImporterKind Kind() const override { return DrawingImporterKind::Image; }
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
