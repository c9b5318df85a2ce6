// The camera object: up to ten capture devices (through the V4L2 capture
// layer, platform::CaptureKit), one CamParams per camera, frames grabbed at
// an interval, processed (mirrors, turns, grey, cross-hair, circle; see
// processimage.h) and shown in up to ten views (wxImagePanel windows of the
// camera display window and the camera set-up dialog).
//
// Cameras are numbered 1 .. GetCameraCount(); camera n is entry n - 1 of the
// camera list and keeps the device it was set up on, also when an earlier
// device failed its set-up.  Every operation that takes a camera number
// ignores any other number: setters do nothing, getters answer the neutral
// value given with them.
//
// Time: the frame interval in milliseconds, measured on a steady clock (the
// clock seam `Clock`; tests pass a clock of their own, so nothing waits).
// Threads: GUI thread only (the main window's idle processing calls
// UpdateViews, the windows the rest); the capture layer has no threads.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

#include "gui/camera/camparams.h"
#include "platform/capturekit.h"

class ParaFile;
class wxWindow;

class VideoCam {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr int MaxCameras = 10;
    static constexpr int MaxViews = 10;
    // View kind of a wxImagePanel target (the kind every window passes).
    static constexpr int ViewImagePanel = 2;

    // `ops` null: the system's video devices.  No cameras until Init.
    explicit VideoCam(std::shared_ptr<platform::VideoDeviceOps> ops = nullptr,
                      Clock clock = &std::chrono::steady_clock::now);
    ~VideoCam();
    VideoCam(const VideoCam&) = delete;
    VideoCam& operator=(const VideoCam&) = delete;

    // --- start -----------------------------------------------------------
    // Finds the devices (the first ten), sets each up at its largest size and
    // loads the configuration from "GuiSettings.txt" (or `settings`); answers
    // the number of cameras.  A later call keeps the cameras set up already
    // (the main window calls it at every log-in and log-out), and after
    // ClearConfig it finds none until the next start.
    int Init();
    int Init(ParaFile& settings);
    int GetCameraCount() const { return m_count; }

    // --- per-camera values -------------------------------------------------
    wxString GetName(int n) const;                  // empty
    bool SetName(int n, const wxString& name);      // false
    wxString GetDeviceName(int n) const;            // empty
    void SetOrientation(int n, int flags, double angle);
    int GetOrientation(int n, double& angle) const; // 0, angle untouched
    void SetCross(int n, bool on, unsigned char r, unsigned char g, unsigned char b);
    bool GetCross(int n, wxColour& colour) const;   // true, colour untouched
    void SetCircle(int n, bool on, const wxColour& colour);
    bool GetCircle(int n, wxColour& colour) const;  // false, colour untouched
    double GetCircleRadius(int n) const;            // 0
    void SetCircleRadius(int n, double radius);
    void GetCrossPosition(int n, double& x, double& y) const;  // untouched
    void SetCrossPosition(int n, double x, double y);
    bool FirstSetting(int n, CameraSetting& out);   // false
    bool NextSetting(int n, CameraSetting& out);    // false
    // Sends a picture setting the device offers (flags 1 automatic, 2
    // manual); false for a setting it lacks.
    bool SetSetting(int n, int key, int value, int flags);

    // --- capture size and frame rate -----------------------------------------
    // Sets the camera up again at the offered size nearest to the request;
    // false when that failed (the camera then delivers no frames until a
    // later set-up succeeds).
    bool SetResolution(int n, int width, int height);
    void GetResolution(int n, int& width, int& height) const;  // untouched
    // The capture sizes the device offers, largest first, at most `count`
    // entries (the capacity, which must exceed 16); `count` becomes the
    // number filled.  No stream is set up for it.  A progress window is
    // shown over `parent` (may be null) meanwhile.  False for an invalid
    // camera, a capacity of 16 or less, or a device that lists no size.
    bool EnumerateResolutions(int n, int& count, wxSize table[], wxWindow* parent);
    int GetInterval(int n) const;                   // -1
    bool SetInterval(int n, int ms);                // 1..10000, else false

    // --- views ---------------------------------------------------------------
    // Takes the first free slot for `window` (a wxImagePanel for kind 2);
    // answers the slot 0..9, -1 for an invalid camera or when none is free.
    int OpenView(int n, wxWindow* window, int kind);
    // Frees a slot in use; anything else does nothing.  A window closes its
    // view before it is destroyed.
    void CloseView(int slot);
    // The periodic work (idle processing): grabs every camera that has a view
    // and is due, processes each new frame once per target size and hands the
    // picture to the views of its camera.
    void UpdateViews();
    // Whether some window shows a camera (its pictures come in idle time).
    bool HasOpenView() const;

    // --- internals, open to the windows' tests --------------------------------
    // Takes a new frame of camera n when the device has one; false otherwise.
    bool GrabFrame(int n);
    // The picture of camera index `index` (camera number - 1) processed for a
    // target of targetWidth x targetHeight pixels (processimage.h).
    void ProcessImage(int index, wxImage& picture, int targetWidth, int targetHeight) const;
    // Camera n's record, null for an invalid number.
    const CamParams* GetCamera(int n) const;
    // Camera n's last grabbed frame (invalid before the first).
    wxImage GetLastFrame(int n) const;
    // How often a picture was processed for the views (diagnostics, tests).
    uint64_t GetProcessCount() const { return m_processCount; }
    platform::CaptureKit& GetKit() { return *m_kit; }

    // --- configuration in "GuiSettings.txt" -------------------------------------
    void LoadConfig(ParaFile& file);
    // Writes the keys of all cameras and the file.
    void SaveConfig(ParaFile& file);
    // Removes the keys of all cameras (the file is written later) and takes
    // the cameras out of service until the next start.
    void ClearConfig(ParaFile& file);

private:
    struct View {
        wxWindow* window = nullptr;  // not owned
        int kind = 0;
        int camera = -1;             // camera number
        bool inUse = false;
        // What the window shows now: frame serial, settings generation and
        // target size it was made from (not shown again when unchanged).
        uint64_t shownFrame = 0;
        uint64_t shownGeneration = 0;
        wxSize shownSize;
    };
    struct FrameRecord {
        std::vector<unsigned char> pixels;  // sized in bytes from the current set-up
        wxImage last;
        bool hasFrame = false;
        uint64_t serial = 0;                // counts the frames taken
        std::chrono::steady_clock::time_point lastGrab{};
        bool grabbed = false;               // lastGrab is set
        int interval = 200;                 // ms
        wxSize setUp;                       // size of the last set-up that worked
    };

    CamParams* Cam(int n);
    const CamParams* Cam(int n) const;
    bool SetUpCamera(int n, int width, int height);
    void Changed(int n);

    std::unique_ptr<platform::CaptureKit> m_kit;
    Clock m_clock;
    std::vector<CamParams> m_cams;  // camera n at n - 1
    int m_count = 0;                // cameras in service (0 after ClearConfig)
    std::array<View, MaxViews> m_views;
    std::array<FrameRecord, MaxCameras> m_frames;
    // Per camera: bumped by every change that alters its pictures.
    std::array<uint64_t, MaxCameras> m_generation{};
    bool m_cleared = false;       // ClearConfig ran: no cameras until restart
    uint64_t m_processCount = 0;
};
