// BMP_Import: the dialog in which the operator prepares a raster image for
// laser engraving: rotate, mirror, grey, two colours, crop, invert and undo
// (a history of the current image and five earlier states), the workpiece
// size, the laser settings and the scan strategy; "Start Conversion" ends
// it with wxID_OK and the caller stores the settings and runs WriteGCode.
// The preview is a BitmapWindows, which also reports colour picks and crop
// rectangles; while the dialog waits for one it yields to the event loop,
// idles between the yields and gives up when the dialog closes.
// Message boxes are virtual so that tests answer them.  GUI thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include <wx/dialog.h>
#include <wx/image.h>

#include "cam/rasterimport.h"

class BitmapWindows;
class ImageParser;
class ParaFile;
class wxCheckBox;
class wxChoice;
class wxButton;
class wxTextCtrl;

class BMP_Import : public wxDialog {
public:
    BMP_Import(wxWindow* parent, ImageParser* parser, wxWindowID id = wxID_ANY,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~BMP_Import() override;

    void LoadSettings(ParaFile& file);
    // Stores the dialog's values; false when the file could not be written.
    bool SaveSettings(ParaFile& file);
    void SetDefaults() { m_settings = BmpImportSettings(); }
    void SettingsToControls();
    void ControlsToSettings();
    void UpdateDerivedValues();
    void RefreshPreview();
    // The image becomes the current one; an invalid image is refused with a
    // message (false) and the history stays as it was.
    bool PushImage(const wxImage& image);
    // The operation on the current image, its result pushed and shown;
    // false (with a message) when the result is invalid or the toolkit
    // reported a failed check meanwhile.
    bool Apply(const std::function<wxImage(const wxImage&)>& operation);
    // The crop rectangle of the corners `a` and `b` (both inside it, in any
    // order) clipped to a picture of `picture` pixels; empty when it lies
    // outside.
    static wxRect CropRectangle(const wxPoint& a, const wxPoint& b, const wxSize& picture);
    void Undo();
    static wxImage InvertImage(const wxImage& image);
    double GetDelayDistance() const { return m_settings.DelayDistance(); }
    // Writes the current image's program; false when the settings give none
    // or the file cannot be written, with the reason in *error when given,
    // else in a box.
    bool WriteGCode(std::string* error = nullptr);

    const wxImage& CurrentImage() const { return m_history.Current(); }
    const BmpImportSettings& Settings() const { return m_settings; }
    double Zoom() const { return m_zoom; }
    BitmapWindows* View() const { return m_view; }
    const RasterDerived& Derived() const { return m_derived; }

    void OnRotate90Ccw(wxCommandEvent&);
    void OnRotate90Cw(wxCommandEvent&);
    void OnRotate180(wxCommandEvent&);
    void OnRotate(wxCommandEvent&);
    void OnMirrorHorizontal(wxCommandEvent&);
    void OnMirrorVertical(wxCommandEvent&);
    void OnConvertToGrey(wxCommandEvent&);
    void OnConvertToMono(wxCommandEvent&);
    void OnCropImage(wxCommandEvent&);
    void OnInvertImage(wxCommandEvent&);
    void OnUndo(wxCommandEvent&);
    void OnWidthChanged(wxCommandEvent&);
    void OnHeightChanged(wxCommandEvent&);
    void OnKeepAspect(wxCommandEvent&);
    void OnOriginalSize(wxCommandEvent&);
    void OnFeedChanged(wxCommandEvent&);
    void OnDelayChanged(wxCommandEvent&);
    void OnDefaultValues(wxCommandEvent&);
    void OnLastSaved(wxCommandEvent&);

protected:
    // The instruction before a pick or crop (OK only).
    virtual void ShowInstruction(const wxString& title, const wxString& text);
    // "No more Undo available...": true for OK.
    virtual bool AskLoadOriginal();
    virtual void ShowError(const wxString& text);
    // A program was written with a warning (into the message list too).
    virtual void ShowNotice(const wxString& text);
    // Waits for the view's next pick; false when the dialog closed first.
    virtual bool WaitForPick();

private:
    void BuildLayout();
    void BindEvents();
    void SetField(wxTextCtrl* field, double value, int decimals);
    void Closing(wxEvent& event);
    // A numeric field of the settings with its range (the validator's, and
    // what a stored value is brought into).
    struct FieldRange {
        wxTextCtrl* field;
        double* value;
        double lo, hi;
    };
    std::vector<FieldRange> Ranges(BmpImportSettings& s);

    ImageParser* m_parser;
    ImageHistory<wxImage> m_history;
    double m_zoom = 1;
    double m_imageW = 0, m_imageH = 0;
    BmpImportSettings m_settings, m_lastSaved;
    RasterDerived m_derived;
    bool m_updating = false;
    bool m_closing = false;
    double m_fastestAxis = 0;

    BitmapWindows* m_view = nullptr;
    wxButton* m_undo = nullptr;
    wxTextCtrl *m_angle = nullptr, *m_gamma = nullptr, *m_imgW = nullptr, *m_imgH = nullptr;
    wxTextCtrl *m_workX = nullptr, *m_workY = nullptr;
    wxTextCtrl *m_pwrWhite = nullptr, *m_pwrBlack = nullptr, *m_pwrSkip = nullptr, *m_noise = nullptr;
    wxTextCtrl *m_lineDist = nullptr, *m_feed = nullptr, *m_delay = nullptr, *m_effRes = nullptr;
    wxTextCtrl* m_turning = nullptr;
    wxCheckBox *m_keepAspect = nullptr, *m_originalSize = nullptr, *m_bidirectional = nullptr;
    wxChoice *m_origin = nullptr, *m_scanDir = nullptr;
};
