// What the camera module keeps about one camera (CamParams) and one picture
// setting of its capture device (CameraSetting).
//
// Units: the cross-hair position in percent of the picture's width and
// height (from the left and from the top), the circle radius in percent of
// the processed picture's height, the rotation angle in degrees; picture
// settings in the device's own units.  Both are plain values, copied with
// every field.  Threads: GUI thread.
#pragma once
#include <vector>
#include <wx/colour.h>
#include <wx/string.h>

namespace platform {
class CaptureKit;
}

// Orientation flags of a camera, applied by the picture processing.
enum CamOrientation {
    CamMirrorHorizontal = 0x01,
    CamMirrorVertical = 0x02,
    CamRotate90Cw = 0x04,
    CamRotate90Ccw = 0x08,
    CamRotate180 = 0x10,
    CamRotateAngle = 0x20,
    CamGreyscale = 0x40
};

// One picture setting of a capture device.  Flags: 1 automatic, 2 manual.
struct CameraSetting {
    int key = 0;    // property number 0..9 (platform::CaptureProperty)
    int kind = 1;   // 1: shown as a slider
    int min = 0;
    int max = 0;
    int step = 0;
    int defaultValue = 0;
    int value = 0;
    wxString name;  // translated property name
    int flags = 0;
};

// The untranslated name of a property key 0..9 ("Brightness" .. "Gain");
// empty for any other key.
const char* CameraPropertyName(int key);

class CamParams {
public:
    // A camera without device (for tests and copies); kit null.
    CamParams() = default;
    // The camera of device `deviceIndex` of `kit` (not owned): its device
    // name, and its settings list read from the device.
    CamParams(int deviceIndex, platform::CaptureKit* kit);

    // Rebuilds the settings list from the device: key 0..9 in order, each
    // one the device offers (brightness only with consistent numbers).
    void ReadSettings();
    // Iterates the settings list: First gives entry 0, Next the following
    // one until false.
    bool FirstSetting(CameraSetting& out);
    bool NextSetting(CameraSetting& out);
    // Sends a setting to the device; on success the list entry of that key
    // takes the value and the flags.
    bool SetSetting(int key, int value, int flags);
    // SetSetting for a key the list holds; false (nothing sent) otherwise.
    bool SetSettingIfPresent(int key, int value, int flags);
    const std::vector<CameraSetting>& GetSettings() const { return m_settings; }
    int GetSettingCount() const { return m_settingCount; }

    platform::CaptureKit* GetKit() const { return m_kit; }
    int GetDeviceIndex() const { return m_deviceIndex; }
    const wxString& GetDeviceName() const { return m_deviceName; }
    void SetDeviceName(const wxString& name) { m_deviceName = name; }
    const wxString& GetName() const { return m_name; }
    void SetName(const wxString& name) { m_name = name; }

    int GetOrientation(double& angle) const
    {
        angle = m_angle;
        return m_flags;
    }
    int GetFlags() const { return m_flags; }
    double GetAngle() const { return m_angle; }
    void SetOrientation(int flags, double angle)
    {
        m_flags = flags;
        m_angle = angle;
    }

    bool GetCross() const { return m_cross; }
    bool GetCross(wxColour& colour) const
    {
        colour = GetCrossColour();
        return m_cross;
    }
    wxColour GetCrossColour() const { return wxColour(m_crossR, m_crossG, m_crossB); }
    void SetCross(bool on, unsigned char r, unsigned char g, unsigned char b)
    {
        m_cross = on;
        m_crossR = r;
        m_crossG = g;
        m_crossB = b;
    }
    void GetCrossPosition(double& x, double& y) const
    {
        x = m_crossX;
        y = m_crossY;
    }
    void SetCrossPosition(double x, double y)
    {
        m_crossX = x;
        m_crossY = y;
    }

    bool GetCircle() const { return m_circle; }
    bool GetCircle(wxColour& colour) const
    {
        colour = m_circleColour;
        return m_circle;
    }
    const wxColour& GetCircleColour() const { return m_circleColour; }
    void SetCircle(bool on, const wxColour& colour)
    {
        m_circle = on;
        m_circleColour = colour;
    }
    double GetCircleRadius() const { return m_circleRadius; }
    void SetCircleRadius(double radius) { m_circleRadius = radius; }

private:
    platform::CaptureKit* m_kit = nullptr;  // not owned
    std::vector<CameraSetting> m_settings;
    int m_settingCount = 0;
    int m_cursor = -1;
    wxString m_deviceName;
    wxString m_name;
    int m_deviceIndex = 0;
    int m_flags = 0;
    double m_angle = 0;
    bool m_cross = true;
    unsigned char m_crossR = 255;
    unsigned char m_crossG = 0;
    unsigned char m_crossB = 0;
    double m_crossX = 50;
    double m_crossY = 50;
    bool m_circle = false;
    wxColour m_circleColour{0, 255, 0};
    double m_circleRadius = 10;
};
