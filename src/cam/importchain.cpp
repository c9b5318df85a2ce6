#include "cam/importchain.h"

#include "cam/dxfparser.h"
#include "cam/horseshoe.h"
#include "cam/hpglparser.h"

namespace {

class HpglEntry : public DrawingImporter {
public:
    HpglEntry(const wxString& f, HpglImportDialog* d, const CamHooks& h) : imp(f), dialog(d) { imp.hooks = h; }
    DrawingImporterKind Kind() const override { return DrawingImporterKind::Hpgl; }
    int Recognise() override { return dialog ? imp.Analyse() : 0; }
    bool Import() override { return imp.RunImport(*dialog, &error); }
    wxString NcFile() const override { return imp.GetFileName(); }
    std::string Error() const override { return error; }

private:
    importhpgl imp;
    HpglImportDialog* dialog;
    std::string error;
};

class SmartWopEntry : public DrawingImporter {
public:
    // The hooks as for the plain DXF import: the post-processor yields while
    // it writes, and a drawing it rejects is reported to the operator.
    SmartWopEntry(const wxString& f, const CamHooks& h) : parser(f) { parser.pp.SetHooks(h); }
    DrawingImporterKind Kind() const override { return DrawingImporterKind::SmartWop; }
    int Recognise() override { return parser.Detect(); }
    bool Import() override { return parser.RunImport(); }
    wxString NcFile() const override { return parser.GetFileName(); }

private:
    SmartWOP_Parser parser;
};

class DxfEntry : public DrawingImporter {
public:
    DxfEntry(const wxString& f, DxfImportDialogs* d, CamRights* r, const CamHooks& h)
        : parser(f), dialogs(d), rights(r)
    {
        parser.pp.SetHooks(h);
    }
    DrawingImporterKind Kind() const override { return DrawingImporterKind::Dxf; }
    int Recognise() override { return dialogs && rights ? parser.Convert() : 0; }
    bool Import() override { return parser.RunImport(*dialogs, *rights); }
    wxString NcFile() const override { return parser.GetFileName(); }
    std::string Error() const override { return parser.Refusal(); }

private:
    DXF_Parser parser;
    DxfImportDialogs* dialogs;
    CamRights* rights;
};

class HorseshoeEntry : public DrawingImporter {
public:
    HorseshoeEntry(const wxString& f, ExtraModelView& v, HorseshoeSettings& s, ParaFile& p) : imp(f, v, s, p) {}
    DrawingImporterKind Kind() const override { return DrawingImporterKind::Horseshoe; }
    int Recognise() override { return imp.DetectTemplate(); }
    bool Import() override { return imp.RunImport(); }
    wxString NcFile() const override { return imp.GetNcFileName(); }

private:
    Horseshoe_Import imp;
};

} // namespace

std::vector<DrawingImporterFactory> DrawingImporters(const DrawingImportServices& s)
{
    std::vector<DrawingImporterFactory> chain;
    if (s.image)
        chain.push_back(s.image);
    chain.push_back([s](const wxString& f) { return std::make_unique<HpglEntry>(f, s.hpgl, s.hooks); });
    chain.push_back([s](const wxString& f) { return std::make_unique<SmartWopEntry>(f, s.hooks); });
    chain.push_back([s](const wxString& f) { return std::make_unique<DxfEntry>(f, s.dxf, s.rights, s.hooks); });
    if (s.view && s.horseshoe && s.settingsFile)
        chain.push_back([s](const wxString& f) {
            return std::make_unique<HorseshoeEntry>(f, *s.view, *s.horseshoe, *s.settingsFile);
        });
    return chain;
}

DrawingImportResult ImportDrawing(const wxString& file, const std::vector<DrawingImporterFactory>& chain)
{
    DrawingImportResult r;
    for (const auto& make : chain) {
        std::unique_ptr<DrawingImporter> imp = make(file);
        if (!imp)
            continue;
        if (imp->Recognise() < 1) {
            // A file of its format that it refused: its reason stands alone.
            r.message = imp->Error();
            if (r.message.empty())
                continue;
            r.recognised = true;
            return r;
        }
        r.recognised = true;
        r.written = imp->Import();
        if (r.written)
            r.ncFile = imp->NcFile();
        else
            r.message = imp->Error();
        return r;
    }
    r.message = "No matching import filter found.";
    return r;
}
