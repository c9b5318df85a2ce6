/*
 * Takes a raster image from file to NC program. Load first asks the image handlers whether they
 * know the file, then checks the raw bytes for a cut-off end, decodes the picture and lays it over
 * white. RunImport hands the parser to the bitmap dialog, which writes the program. Both share
 * m_loaded: RunImport refuses to start until Load has set it. ImageEntry at the end fits the
 * parser to the import chain, whose factory makes one entry per file.
 */
#include "gui/cam/imageparser.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "cam/dxfparser.h"
#include "config/asserthandler.h"
#include "config/configfiles.h"
#include "config/logging.h"
#include "config/messages.h"
#include "gui/cam/BMP_Import.h"

ImageParser::ImageParser(const wxString& fileName) : m_inputName(fileName)
{
    // The extension is replaced, not appended: "part.png" gives "part.nc", and "part.bmp" beside
    // it gives the same name.
    wxFileName out(fileName);
    out.SetExt("nc");
    m_outputName = out.GetFullPath();
}

namespace {

// Reads four bytes, lowest first. The casts through unsigned char keep a byte such as 0x80 from
// being sign-extended into the higher ones. The caller has to make sure that at + 3 lies within
// the string.
uint32_t Le32(const std::string& b, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

uint16_t Le16(const std::string& b, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// The toolkit's messages while an image loads: the first error or warning
// is its handler's own finding (the loader's general "Failed to load image"
// follows it).
class LoadLog : public wxLog {
public:
    wxString firstError;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        // wxLog numbers its levels from the most severe upwards, so this admits fatal errors,
        // errors and warnings but no plain messages.
        if (level <= wxLOG_Warning && firstError.empty())
            firstError = msg;
    }
};

} // namespace

wxString ImageFileShortfall(const std::string& b)
{
    const wxString cut = _("the file ends before its picture does");
    const wxString noEnd = _("its end mark is missing (the file is cut short or damaged)");
    if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') {
        // File header and the size fields of the information header.
        if (b.size() < 14 + 16)
            return cut;
        const uint32_t pixels = Le32(b, 10);
        const uint32_t headerSize = Le32(b, 14);
        if (headerSize < 40 || b.size() < 14 + 40)
            return {}; // an old header: the handler judges it
        const int32_t width = static_cast<int32_t>(Le32(b, 18));
        const int32_t height = static_cast<int32_t>(Le32(b, 22));
        const uint16_t bits = Le16(b, 28);
        const uint32_t compression = Le32(b, 30);
        const bool knownDepth = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
        if (width <= 0 || height == 0 || !knownDepth || (compression != 0 && compression != 3))
            return {}; // compressed rows or a header the handler refuses itself
        // Rows are padded to whole groups of 32 bits: 5 pixels of 24 bits are 120 bits, (120 + 31)
        // / 32 gives 4 groups, so 16 bytes.
        const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
        // A negative height means rows stored from the top down. It is widened before the sign
        // changes, as the lowest 32-bit value has no positive counterpart.
        const uint64_t rows = static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
        // Even the largest width, height and offset keep this sum below 2^64, so it cannot wrap
        // and pass a short file.
        if (static_cast<uint64_t>(pixels) + stride * rows > b.size())
            return cut;
        return {};
    }
    static const char png[] = "\x89PNG\r\n\x1a\n";
    if (b.compare(0, 8, png, 8) == 0) {
        // The last chunk is IEND.
        const size_t end = b.rfind("IEND");
        // The name IEND needs the 8-byte signature and its own 4-byte length before it and a
        // 4-byte checksum after it, hence end + 8.
        if (end == std::string::npos || end < 8 + 4 || end + 8 > b.size())
            return noEnd;
        return {};
    }
    if (b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8 &&
        static_cast<unsigned char>(b[2]) == 0xFF) {
        // The segments up to the first scan, then an end-of-image mark:
        // inside the compressed data a 0xFF byte is always followed by 0 or
        // a restart mark.
        const auto at = [&b](size_t i) { return static_cast<unsigned char>(b[i]); };
        // Starts behind the two bytes of the start mark. Each round reads one marker and jumps
        // over its segment.
        size_t i = 2;
        for (;;) {
            // Skips the marker's 0xFF prefix along with any further 0xFF bytes that pad it.
            while (i < b.size() && at(i) == 0xFF)
                ++i;
            if (i >= b.size())
                return cut;
            const unsigned marker = at(i++);
            if (marker == 0xDA)
                break;
            if (marker == 0xD9)
                return noEnd; // an end before any scan
            // These markers stand alone, without a length field to jump over.
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
                continue;
            if (i + 2 > b.size())
                return cut;
            // The length is stored high byte first and counts its own two bytes: 00 10 moves i on
            // by 16, right to the next marker.
            i += static_cast<size_t>(at(i)) << 8 | at(i + 1);
            // A jump past the end means a cut file. Any other byte than 0xFF means the chain of
            // segments is lost, and the image handler decides.
            if (i >= b.size() || at(i) != 0xFF)
                return i >= b.size() ? cut : wxString();
        }
        // Searching from the scan onwards keeps the end mark of a preview picture embedded in an
        // earlier segment from counting.
        if (b.find("\xFF\xD9", i) == std::string::npos)
            return noEnd;
        return {};
    }
    return {};
}

int ImageParser::Load()
{
    m_error.clear();
    m_loaded = false;
    {
        // The muting ends with this block; otherwise LoadLog below would receive no messages.
        wxLogNull quiet; // a file that is no image is the next importer's
        if (!wxImage::CanRead(m_inputName))
            return 0;
    }
    // The kind is known: from here on a failure is this importer's, said
    // with the file's name.
    std::string bytes;
    {
        std::ifstream in(NarrowFileName(m_inputName), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        bytes = all.str();
    }
    wxString reason = ImageFileShortfall(bytes);
    // Drops the copy of the file before the picture is decoded, so that both need not be held at
    // once.
    bytes = std::string();
    if (reason.empty()) {
        LoadLog log;
        wxLog* before = wxLog::SetActiveTarget(&log);
        const AssertWatch watch;
        const bool read = m_image.LoadFile(m_inputName, wxBITMAP_TYPE_ANY, -1);
        // The previous target is put back before log goes out of scope, or wxLog would keep a
        // pointer to a dead object.
        wxLog::SetActiveTarget(before);
        if (watch.Raised() || !read || !m_image.IsOk()) {
            reason = !log.firstError.empty() ? log.firstError : _("its data are damaged");
            if (watch.Raised() && log.firstError.empty())
                reason = _("its data are damaged (an internal check failed; see the log)");
        }
    }
    if (!reason.empty()) {
        reason.Trim();
        // The message below adds its own full stop, so those at the end of the handler's text are
        // removed first.
        while (reason.EndsWith("."))
            reason.RemoveLast();
        m_image.Destroy();
        m_error = std::string(wxString::Format(_("The image %s cannot be read: %s."), m_inputName, reason).utf8_str());
        LogMessage(LOG_IMPORT | 2, "Image import refused: %s", m_error.c_str());
        return 0;
    }
    m_loaded = true;
    FlattenOnWhite(m_image);
    return 100;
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
                // Weighted mean with white, rounded by the added 127: c = 100 at alpha 128 gives
                // (12800 + 32385 + 127) / 255 = 177. Alpha 255 keeps the colour and alpha 0 gives
                // 255.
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
        // The values are kept for the next import; a failed write loses
        // nothing of this one.
        if (!dlg->SaveSettings(GuiSettingsFile))
            ShowMessageBox(wxString::Format(_("The bitmap import settings could not be saved in %s."),
                                            GuiSettingsFile.GetName()),
                           _("Import file"), wxOK | wxICON_ERROR);
        // m_loaded becomes the result. After a failed write or a cancel, RunImport returns false
        // until Load has succeeded again.
        m_loaded = dlg->WriteGCode(&m_error);
    } else {
        m_loaded = false;
    }
    dlg->Destroy();
    return m_loaded;
}

namespace {

// Owns the parser for one file. Recognise has to run before Import, since it loads the picture
// that Import needs.
class ImageEntry : public DrawingImporter {
public:
    ImageEntry(const wxString& f, wxWindow* p) : parser(f), parent(p) {}
    DrawingImporterKind Kind() const override { return DrawingImporterKind::Image; }
    int Recognise() override { return parser.Load(); }
    bool Import() override { return parser.RunImport(parent); }
    wxString NcFile() const override { return parser.GetOutputFileName(); }
    wxString Target() const override { return parser.GetOutputFileName(); }
    std::string Error() const override { return parser.Error(); }

private:
    ImageParser parser;
    wxWindow* parent;
};

} // namespace

DrawingImporterFactory ImageImporter(wxWindow* parent)
{
    // The lambda keeps the bare window pointer, so the window has to outlive the factory and its
    // entries.
    return [parent](const wxString& f) { return std::make_unique<ImageEntry>(f, parent); };
}
