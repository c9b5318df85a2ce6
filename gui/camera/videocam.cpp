/*
 * Takes frames from the capture devices and turns them into bitmaps for the registered windows,
 * working anew only when something changed. Init has to come first: it fills the camera list and
 * one frame record per camera, and until then Cam refuses every number. UpdateViews is the centre:
 * GrabFrame raises a camera's frame serial, the setters that alter its picture raise its
 * generation, and a view whose serial, generation and window size are unchanged is left alone.
 * Windows take part from OpenView to CloseView.
 */
#include "gui/camera/videocam.h"

#include <algorithm>
#include <wx/app.h>
#include <wx/intl.h>
#include <wx/progdlg.h>
#include <wx/window.h>

#include "config/configfiles.h"
#include "gui/camera/processimage.h"
#include "gui/camera/wximagepanel.h"

VideoCam::VideoCam(std::shared_ptr<platform::VideoDeviceOps> ops, Clock clock)
    : m_kit(std::make_unique<platform::CaptureKit>(std::move(ops))),
      m_clock(clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now))
{
    m_kit->SetVerbose(false);
}

VideoCam::~VideoCam() = default;

CamParams* VideoCam::Cam(int n)
{
    // The limit is m_count, not the length of m_cams: ClearConfig sets the count to 0 and leaves
    // the list filled, and this check is what puts those cameras out of reach. With two cameras, 2
    // gives m_cams[1], while 0 and 3 give null.
    return n >= 1 && n <= m_count ? &m_cams[n - 1] : nullptr;
}

const CamParams* VideoCam::Cam(int n) const
{
    return n >= 1 && n <= m_count ? &m_cams[n - 1] : nullptr;
}

const CamParams* VideoCam::GetCamera(int n) const { return Cam(n); }

void VideoCam::Changed(int n)
{
    // UpdateViews compares this counter with the one a view last showed, so a raised value redraws
    // the picture even without a new frame.
    if (n >= 1 && n <= MaxCameras)
        ++m_generation[n - 1];
}

int VideoCam::Init() { return Init(GuiSettingsFile); }

int VideoCam::Init(ParaFile& settings)
{
    // The cameras set up by an earlier call stay as they are (their numbers
    // are what open windows hold); after ClearConfig none come back before
    // the next start.
    if (m_cleared || m_count > 0)
        return m_count;
    m_cams.clear();
    const int devices = std::min(m_kit->ListDevices(), MaxCameras);
    for (int i = 0; i < devices; ++i) {
        if (!m_kit->SetupDevice(i, 10000, 10000))
            continue;
        // Cameras are numbered without gaps although devices may fail: if device 1 of 0, 1 and 2
        // fails, cameras 1 and 2 serve devices 0 and 2. So m_frames goes by slot, and the kit is
        // always asked by device index.
        const size_t slot = m_cams.size();
        m_cams.emplace_back(i, m_kit.get());
        FrameRecord& rec = m_frames[slot];
        rec = FrameRecord();
        rec.pixels.assign(static_cast<size_t>(m_kit->GetSize(i)), 0);
        rec.setUp = wxSize(m_kit->GetWidth(i), m_kit->GetHeight(i));
    }
    // Must be set before LoadConfig, which loops up to m_count and calls SetResolution, and that
    // finds its camera through Cam.
    m_count = static_cast<int>(m_cams.size());
    if (m_count > 0)
        LoadConfig(settings);
    return m_count;
}

wxString VideoCam::GetName(int n) const
{
    const CamParams* c = Cam(n);
    return c ? c->GetName() : wxString();
}

bool VideoCam::SetName(int n, const wxString& name)
{
    CamParams* c = Cam(n);
    if (!c)
        return false;
    c->SetName(name);
    return true;
}

wxString VideoCam::GetDeviceName(int n) const
{
    const CamParams* c = Cam(n);
    return c ? c->GetDeviceName() : wxString();
}

void VideoCam::SetOrientation(int n, int flags, double angle)
{
    if (CamParams* c = Cam(n)) {
        c->SetOrientation(flags, angle);
        Changed(n);
    }
}

int VideoCam::GetOrientation(int n, double& angle) const
{
    const CamParams* c = Cam(n);
    return c ? c->GetOrientation(angle) : 0;
}

void VideoCam::SetCross(int n, bool on, unsigned char r, unsigned char g, unsigned char b)
{
    if (CamParams* c = Cam(n)) {
        c->SetCross(on, r, g, b);
        Changed(n);
    }
}

bool VideoCam::GetCross(int n, wxColour& colour) const
{
    const CamParams* c = Cam(n);
    return c ? c->GetCross(colour) : true;
}

void VideoCam::SetCircle(int n, bool on, const wxColour& colour)
{
    if (CamParams* c = Cam(n)) {
        c->SetCircle(on, colour);
        Changed(n);
    }
}

bool VideoCam::GetCircle(int n, wxColour& colour) const
{
    const CamParams* c = Cam(n);
    return c ? c->GetCircle(colour) : false;
}

double VideoCam::GetCircleRadius(int n) const
{
    const CamParams* c = Cam(n);
    return c ? c->GetCircleRadius() : 0;
}

void VideoCam::SetCircleRadius(int n, double radius)
{
    if (CamParams* c = Cam(n)) {
        c->SetCircleRadius(radius);
        Changed(n);
    }
}

void VideoCam::GetCrossPosition(int n, double& x, double& y) const
{
    if (const CamParams* c = Cam(n))
        c->GetCrossPosition(x, y);
}

void VideoCam::SetCrossPosition(int n, double x, double y)
{
    if (CamParams* c = Cam(n)) {
        c->SetCrossPosition(x, y);
        Changed(n);
    }
}

bool VideoCam::FirstSetting(int n, CameraSetting& out)
{
    CamParams* c = Cam(n);
    return c && c->FirstSetting(out);
}

bool VideoCam::NextSetting(int n, CameraSetting& out)
{
    CamParams* c = Cam(n);
    return c && c->NextSetting(out);
}

bool VideoCam::SetSetting(int n, int key, int value, int flags)
{
    CamParams* c = Cam(n);
    // No Changed here: the setting goes to the device, so its effect comes with later frames,
    // which carry a new serial anyway.
    return c && c->SetSettingIfPresent(key, value, flags);
}

bool VideoCam::SetUpCamera(int n, int width, int height)
{
    CamParams* c = Cam(n);
    if (!c)
        return false;
    const int dev = c->GetDeviceIndex();
    m_kit->StopDevice(dev);
    const bool ok = m_kit->SetupDevice(dev, width, height);
    // The buffer always holds one frame of the size now set up.
    m_frames[n - 1].pixels.assign(ok ? static_cast<size_t>(m_kit->GetSize(dev)) : 0, 0);
    // After a failure setUp keeps the last size that worked, which SaveConfig falls back on.
    if (ok)
        m_frames[n - 1].setUp = wxSize(m_kit->GetWidth(dev), m_kit->GetHeight(dev));
    Changed(n);
    return ok;
}

bool VideoCam::SetResolution(int n, int width, int height) { return SetUpCamera(n, width, height); }

void VideoCam::GetResolution(int n, int& width, int& height) const
{
    if (const CamParams* c = Cam(n)) {
        width = m_kit->GetWidth(c->GetDeviceIndex());
        height = m_kit->GetHeight(c->GetDeviceIndex());
    }
}

bool VideoCam::EnumerateResolutions(int n, int& count, wxSize table[], wxWindow* parent)
{
    CamParams* c = Cam(n);
    if (!c || count <= 16 || !table)
        return false;
    const std::vector<platform::CaptureSize>& standard = platform::CaptureKit::StandardSizes();
    std::unique_ptr<wxProgressDialog> progress;
    if (wxTheApp && wxTheApp->IsGUI())
        progress = std::make_unique<wxProgressDialog>(_("Enumerating resolutions"), _("Please wait..."),
                                                      static_cast<int>(standard.size()) + 1, parent,
                                                      wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    const std::vector<platform::CaptureSize> offered = m_kit->EnumerateSizes(c->GetDeviceIndex());
    if (offered.empty())
        return false;
    // The largest size first, then for each standard size not wider than the
    // last size found the offered size nearest to it, without repeats.
    int filled = 0;
    // 10000 x 10000 is the same request Init makes for the largest size. This first entry needs no
    // capacity check, as count is above 16 here.
    platform::CaptureSize last = platform::CaptureKit::NearestSize(offered, 10000, 10000);
    table[filled++] = wxSize(last.width, last.height);
    int step = 0;
    for (const platform::CaptureSize& s : standard) {
        if (progress)
            progress->Update(++step);
        // Keeps the widths from growing again: once last is 1280 wide, a standard size 1600 wide
        // is passed over, while 640 x 480 is still looked up.
        if (s.width > last.width)
            continue;
        const platform::CaptureSize got = platform::CaptureKit::NearestSize(offered, s.width, s.height);
        if (got != last && filled < count) {
            table[filled++] = wxSize(got.width, got.height);
            last = got;
        }
    }
    // The dialog's maximum is one more than the number of standard sizes, so only this step
    // reaches it and lets the automatic hiding take effect.
    if (progress)
        progress->Update(static_cast<int>(standard.size()) + 1);
    count = filled;
    return true;
}

int VideoCam::GetInterval(int n) const
{
    return Cam(n) ? m_frames[n - 1].interval : -1;
}

bool VideoCam::SetInterval(int n, int ms)
{
    if (!Cam(n) || ms < 1 || ms > 10000)
        return false;
    m_frames[n - 1].interval = ms;
    return true;
}

int VideoCam::OpenView(int n, wxWindow* window, int kind)
{
    if (!Cam(n))
        return -1;
    for (int i = 0; i < MaxViews; ++i) {
        View& v = m_views[i];
        if (v.inUse)
            continue;
        // A fresh View has shownFrame 0, while the first grabbed frame already has serial 1, so a
        // newly opened view gets a picture even if its camera delivers no further frame.
        v = View();
        v.window = window;
        v.kind = kind;
        v.camera = n;
        v.inUse = true;
        return i;
    }
    return -1;
}

void VideoCam::CloseView(int slot)
{
    if (slot < 0 || slot >= MaxViews || !m_views[slot].inUse)
        return;
    // Also drops the window pointer, which UpdateViews would otherwise go on using after the
    // window is gone.
    m_views[slot] = View();
}

bool VideoCam::HasOpenView() const
{
    return std::any_of(m_views.begin(), m_views.end(), [](const View& v) { return v.inUse; });
}

bool VideoCam::GrabFrame(int n)
{
    CamParams* c = Cam(n);
    if (!c)
        return false;
    const int dev = c->GetDeviceIndex();
    // No new frame is not a failure: hasFrame and the last picture stay valid.
    if (!m_kit->IsFrameNew(dev))
        return false;
    FrameRecord& rec = m_frames[n - 1];
    const int w = m_kit->GetWidth(dev);
    const int h = m_kit->GetHeight(dev);
    // Three bytes per pixel: 640 x 480 needs 921600. The cast comes first so that the product is
    // computed in size_t. After a failed set-up the buffer is empty and this test refuses the
    // grab.
    if (w <= 0 || h <= 0 || rec.pixels.size() < static_cast<size_t>(w) * h * 3
        || !m_kit->GetPixels(dev, rec.pixels.data(), rec.pixels.size())) {
        rec.hasFrame = false;
        return false;
    }
    // A picture over the buffer without copying it, then an own copy.
    wxImage over(w, h, rec.pixels.data(), true);
    if (!over.IsOk()) {
        rec.hasFrame = false;
        return false;
    }
    // The copy is needed because the next GetPixels writes into the same buffer and a new set-up
    // reallocates it.
    rec.last = over.Copy();
    // Set only on success, so after a failed or empty grab the camera remains due and the next
    // UpdateViews tries again without waiting for the interval.
    rec.lastGrab = m_clock();
    rec.grabbed = true;
    rec.hasFrame = true;
    ++rec.serial;
    return true;
}

wxImage VideoCam::GetLastFrame(int n) const
{
    if (!Cam(n) || !m_frames[n - 1].hasFrame)
        return wxImage();
    return m_frames[n - 1].last;
}

void VideoCam::ProcessImage(int index, wxImage& picture, int targetWidth, int targetHeight) const
{
    const CamParams* c = Cam(index + 1);
    if (!c) {
        picture = wxImage();
        return;
    }
    ProcessCameraImage(*c, picture, targetWidth, targetHeight);
}

void VideoCam::UpdateViews()
{
    if (m_count <= 0)
        return;
    // Read once, so that all cameras are measured against the same moment.
    const auto now = m_clock();
    // Each camera is grabbed at most once per call.
    std::array<bool, MaxCameras> asked{};
    for (View& v : m_views) {
        if (!v.inUse || !v.window || !Cam(v.camera))
            continue;
        const int c = v.camera - 1;
        FrameRecord& rec = m_frames[c];
        if (!asked[c]) {
            asked[c] = true;
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - rec.lastGrab);
            // Strictly more than the interval: with 200 ms a camera is not due at 200 but at 201.
            // The first grab does not wait, as lastGrab means nothing until grabbed is set.
            if (!rec.grabbed || elapsed.count() > rec.interval)
                GrabFrame(v.camera);
        }
    }
    // Each new picture is processed once per camera and target size; views
    // of one camera with the same size share it.
    struct Made {
        int camera;
        wxSize size;
        wxBitmap bitmap;
    };
    // Lives for this call only. Serial and generation need not be part of the key, because neither
    // changes during this second pass.
    std::vector<Made> made;
    for (View& v : m_views) {
        if (!v.inUse || !v.window || !Cam(v.camera))
            continue;
        const int c = v.camera - 1;
        const FrameRecord& rec = m_frames[c];
        if (!rec.hasFrame)
            continue;
        const wxSize size = v.window->GetSize();
        if (v.shownFrame == rec.serial && v.shownGeneration == m_generation[c] && v.shownSize == size)
            continue;
        wxBitmap bitmap;
        bool found = false;
        for (const Made& m : made) {
            if (m.camera == v.camera && m.size == size) {
                bitmap = m.bitmap;
                found = true;
                break;
            }
        }
        if (!found) {
            // ProcessImage alters the picture it is given, and rec.last is still needed
            // unprocessed for other sizes and later setting changes.
            wxImage picture = rec.last.Copy();
            ProcessImage(c, picture, size.GetWidth(), size.GetHeight());
            ++m_processCount;
            if (picture.IsOk())
                bitmap = wxBitmap(picture);
            // An invalid bitmap is kept too, so further views of that size do not repeat
            // processing that gave nothing.
            made.push_back({v.camera, size, bitmap});
        }
        // Noted before the validity check: a size that gives no picture, such as a width of 0, is
        // not tried again on every call, only after a new frame, setting or size.
        v.shownFrame = rec.serial;
        v.shownGeneration = m_generation[c];
        v.shownSize = size;
        if (!bitmap.IsOk())
            continue;
        if (v.kind == ViewImagePanel)
            if (auto* panel = dynamic_cast<wxImagePanel*>(v.window))
                panel->SetBitmap(bitmap);
    }
}
