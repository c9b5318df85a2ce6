// ImageParser: the entry of the raster-image import.  It loads an image of
// any format that the image handlers read, runs the bitmap import dialog
// with it and names the NC program (the input path with the extension
// "nc").  ImageImporter puts it into the main window's drawing import chain.
// GUI thread only; one parser per import attempt.
#pragma once
#include <memory>
#include <string>
#include <wx/image.h>
#include <wx/string.h>

#include "cam/importchain.h"

class wxWindow;

class ImageParser {
public:
    explicit ImageParser(const wxString& fileName);
    virtual ~ImageParser() = default;

    // 100 when an image handler reads the file, else 0; the image laid over
    // white (FlattenOnWhite).  A file that an image handler recognises and
    // that then cannot be read whole (cut short, damaged, or an assertion
    // of the toolkit while it loads) gives 0 with the reason, naming the
    // file, in Error().
    int Load();
    const std::string& Error() const { return m_error; }
    // Shows the dialog; true when the NC program was written.
    bool RunImport(wxWindow* parent);
    wxString GetOutputFileName() const { return m_outputName; }
    wxString GetInputFileName() const { return m_inputName; }
    const wxImage& GetImage() const { return m_image; }

private:
    wxImage m_image;
    bool m_loaded = false;
    wxString m_outputName;
    wxString m_inputName;
    std::string m_error;
};

// Why the bytes of an image file of a recognised kind (BMP, PNG, JPEG) do
// not hold the whole picture: empty when they may, else the reason (the
// file ends before the pixel rows of its header, or the end mark of its
// kind is missing).  Other kinds are left to their image handler.
wxString ImageFileShortfall(const std::string& bytes);

// Transparency is background: every pixel is laid over white (a pixel of
// alpha 0, or of the mask colour, becomes white) and the alpha channel and
// mask are removed.  Load applies it to every image.
void FlattenOnWhite(wxImage& image);

// The raster importer of the drawing import chain, its dialog over `parent`.
DrawingImporterFactory ImageImporter(wxWindow* parent);
