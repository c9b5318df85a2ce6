/*
 * Puts the separate drawing importers behind one interface and runs them as a chain.
 * DrawingImporters builds a list of factories, and ImportDrawing creates one entry at a time, asks
 * it to recognise the file and lets the first taker write its program. An entry keeps its importer
 * as a member, so what recognition read is still there for the import; both calls must go to the
 * same object, recognition first. Around the import, ImportDrawing looks after a file already
 * standing under the target name and records the new program.
 */
#include "cam/importchain.h"

#include "cam/camfile.h"
#include "cam/dxfparser.h"
#include "cam/horseshoe.h"
#include "cam/hpglparser.h"
#include "config/paths.h"

#include <cstdio>
#include <wx/filename.h>
#include <wx/intl.h>

namespace {

class HpglEntry : public DrawingImporter {
public:
    // The extension is appended, not exchanged: "plate.plt" gives "plate.plt.nc". The name is
    // fixed here because the chain needs it before the import runs.
    HpglEntry(const wxString& f, HpglImportDialog* d, const CamHooks& h) : imp(f), dialog(d), target(f + ".nc")
    {
        imp.hooks = h;
    }
    DrawingImporterKind Kind() const override { return DrawingImporterKind::Hpgl; }
    wxString Target() const override { return target; }
    // Without a dialog the entry declines the file. This also protects Import, which dereferences
    // the pointer and is reached only after a result of at least 1.
    int Recognise() override { return dialog ? imp.Analyse() : 0; }
    // Only this call fills the error text, so after a failed recognition it is still empty and the
    // chain moves on to the next importer.
    bool Import() override { return imp.RunImport(*dialog, &error); }
    wxString NcFile() const override { return imp.GetFileName(); }
    std::string Error() const override { return error; }

private:
    importhpgl imp;
    // Borrowed from the services and not deleted here; it must outlive the entry.
    HpglImportDialog* dialog;
    wxString target;
    std::string error;
};

class SmartWopEntry : public DrawingImporter {
public:
    // The hooks as for the plain DXF import: the post-processor yields while
    // it writes, and a drawing it rejects is reported to the operator.
    SmartWopEntry(const wxString& f, const CamHooks& h) : parser(f), target(f + ".nc") { parser.pp.SetHooks(h); }
    DrawingImporterKind Kind() const override { return DrawingImporterKind::SmartWop; }
    int Recognise() override { return parser.Detect(); }
    bool Import() override { return parser.RunImport(); }
    wxString NcFile() const override { return parser.GetFileName(); }
    wxString Target() const override { return target; }
    std::string Error() const override { return parser.pp.writeError; }

private:
    SmartWOP_Parser parser;
    wxString target;
};

class DxfEntry : public DrawingImporter {
public:
    DxfEntry(const wxString& f, DxfImportDialogs* d, CamRights* r, const CamHooks& h)
        : parser(f), dialogs(d), rights(r), target(f + ".nc")
    {
        parser.pp.SetHooks(h);
    }
    DrawingImporterKind Kind() const override { return DrawingImporterKind::Dxf; }
    // Import dereferences both pointers, so a missing one has to stop the entry here.
    int Recognise() override { return dialogs && rights ? parser.Convert() : 0; }
    bool Import() override { return parser.RunImport(*dialogs, *rights); }
    wxString NcFile() const override { return parser.GetFileName(); }
    wxString Target() const override { return target; }
    std::string Error() const override { return parser.Refusal(); }

private:
    DXF_Parser parser;
    DxfImportDialogs* dialogs;
    CamRights* rights;
    wxString target;
};

class HorseshoeEntry : public DrawingImporter {
public:
    HorseshoeEntry(const wxString& f, ExtraModelView& v, HorseshoeSettings& s, ParaFile& p, const CamHooks& hooks)
        : imp(f, v, s, p)
    {
        imp.pp.SetHooks(hooks);
    }
    DrawingImporterKind Kind() const override { return DrawingImporterKind::Horseshoe; }
    int Recognise() override { return imp.DetectTemplate(); }
    bool Import() override { return imp.RunImport(); }
    wxString NcFile() const override { return imp.GetNcFileName(); }
    // Unlike the other entries, this one builds no name of its own but asks the importer, so the
    // answer must already be valid before Import.
    wxString Target() const override { return imp.GetNcFileName(); }
    std::string Error() const override { return imp.Error(); }

private:
    Horseshoe_Import imp;
};

} // namespace

// The order of the push_back calls is the order of the questions, and the first taker wins. Each
// lambda copies the services, so the caller's struct may go away, but the objects its pointers
// name must live as long as the chain is used.
std::vector<DrawingImporterFactory> DrawingImporters(const DrawingImportServices& s)
{
    std::vector<DrawingImporterFactory> chain;
    if (s.image)
        chain.push_back(s.image);
    chain.push_back([s](const wxString& f) { return std::make_unique<HpglEntry>(f, s.hpgl, s.hooks); });
    chain.push_back([s](const wxString& f) { return std::make_unique<SmartWopEntry>(f, s.hooks); });
    chain.push_back([s](const wxString& f) { return std::make_unique<DxfEntry>(f, s.dxf, s.rights, s.hooks); });
    // This entry takes references, so the pointers are tested before the factory is added, not
    // during recognition.
    if (s.view && s.horseshoe && s.settingsFile)
        chain.push_back([s](const wxString& f) {
            return std::make_unique<HorseshoeEntry>(f, *s.view, *s.horseshoe, *s.settingsFile, s.hooks);
        });
    return chain;
}

DrawingImportResult ImportDrawing(const wxString& file, const std::vector<DrawingImporterFactory>& chain)
{
    DrawingImportResult r;
    for (const auto& make : chain) {
        // The entry lives for one pass of the loop, so a declining importer is destroyed before
        // the next one is created.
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
        // The importers' own output is replaced freely; any other file of
        // the program's name is kept as a copy first.
        const std::string target = NarrowFileName(imp->Target());
        std::string kept, why;
        // This must come before Import, which writes to the same name. When no copy can be kept,
        // the import does not start and the old file stays; an empty target skips the step.
        if (!target.empty() && !KeepForeignProgram(target, &kept, &why)) {
            r.message = wxString::Format(_("The file %s was not replaced: no copy of it could be kept (%s)."),
                                         imp->Target(), wxString::FromUTF8(why))
                            .utf8_string();
            return r;
        }
        r.written = imp->Import();
        if (r.written) {
            r.ncFile = imp->NcFile();
            std::string notNoted;
            // A failed record does not undo the import: written stays true and the problem is
            // reported in its own field.
            if (!NoteOwnProgram(NarrowFileName(r.ncFile), &notNoted))
                r.recordProblem =
                    wxString::Format(_("The record of the imported programs %s could not be written: %s."),
                                     wxFileName(Paths::GetLogDir(), "ImportedPrograms.txt").GetFullPath(),
                                     wxString::FromUTF8(notNoted))
                        .utf8_string();
            // keptCopy is empty when no copy was made, while replaced is set after each successful
            // import, so test keptCopy to learn whether a copy exists.
            r.keptCopy = kept;
            r.replaced = target;
        } else {
            // Nothing replaced it: the file is still there under its name.
            if (!kept.empty())
                std::remove(kept.c_str());
            r.message = imp->Error();
        }
        // A recognised file ends the chain even when its import failed.
        return r;
    }
    r.message = "No matching import filter found.";
    return r;
}
