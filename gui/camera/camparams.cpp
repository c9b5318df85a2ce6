/*
 * Reads the picture settings of one capture device into a list, lets callers walk that list and
 * writes changes back. The constructor fetches the device name and fills the list through
 * ReadSettings; without a kit it stays empty and every write fails. FirstSetting and NextSetting
 * share one cursor, so only one walk can run at a time.
 */
#include "gui/camera/camparams.h"

#include <wx/intl.h>

#include "platform/capturekit.h"

namespace {
// Indexed by property key, so the order must match the platform's numbering. wxTRANSLATE only
// marks the texts for the catalogue; ReadSettings translates them.
const char* const PropertyNames[platform::PropCount] = {
    wxTRANSLATE("Brightness"), wxTRANSLATE("Contrast"), wxTRANSLATE("Hue"),
    wxTRANSLATE("Saturation"), wxTRANSLATE("Sharpness"), wxTRANSLATE("Gamma"),
    wxTRANSLATE("ColorEnable"), wxTRANSLATE("WhiteBalance"), wxTRANSLATE("BacklightCompensation"),
    wxTRANSLATE("Gain"),
};
} // namespace

const char* CameraPropertyName(int key)
{
    if (key < 0 || key >= platform::PropCount)
        return "";
    return PropertyNames[key];
}

CamParams::CamParams(int deviceIndex, platform::CaptureKit* kit)
    : m_kit(kit), m_deviceIndex(deviceIndex)
{
    if (m_kit)
        m_deviceName = wxString::FromUTF8(m_kit->GetDeviceName(deviceIndex));
    m_name = m_deviceName;
    ReadSettings();
}

void CamParams::ReadSettings()
{
    m_settings.clear();
    m_settingCount = 0;
    // The old cursor would point into the discarded list; at -1, NextSetting gives false until
    // FirstSetting is called.
    m_cursor = -1;
    if (!m_kit)
        return;
    for (int key = 0; key < platform::PropCount; ++key) {
        platform::CaptureSetting s;
        if (!m_kit->GetSetting(m_deviceIndex, key, s))
            continue;
        CameraSetting rec;
        rec.key = key;
        rec.kind = 1;
        rec.name = wxGetTranslation(PropertyNames[key]);
        rec.min = static_cast<int>(s.min);
        rec.max = static_cast<int>(s.max);
        rec.step = static_cast<int>(s.step);
        rec.value = static_cast<int>(s.value);
        rec.flags = static_cast<int>(s.flags);
        rec.defaultValue = static_cast<int>(s.defaultValue);
        // Brightness is left out when its numbers contradict each other, for example a value of
        // 300 in a range of 0 to 255.
        if (key == platform::PropBrightness
            && (rec.max < rec.min || rec.value < rec.min || rec.value > rec.max
                || rec.defaultValue < rec.min || rec.defaultValue > rec.max))
            continue;
        m_settings.push_back(rec);
        ++m_settingCount;
    }
}

bool CamParams::FirstSetting(CameraSetting& out)
{
    if (m_settings.empty())
        return false;
    m_cursor = 0;
    out = m_settings[0];
    return true;
}

bool CamParams::NextSetting(CameraSetting& out)
{
    // The end also rewinds the cursor, so further calls keep giving false.
    if (m_cursor < 0 || m_cursor + 1 >= static_cast<int>(m_settings.size())) {
        m_cursor = -1;
        return false;
    }
    ++m_cursor;
    out = m_settings[m_cursor];
    return true;
}

bool CamParams::SetSetting(int key, int value, int flags)
{
    // The device comes first: if it refuses, the list keeps the old value.
    if (!m_kit || !m_kit->SetSetting(m_deviceIndex, key, value, flags))
        return false;
    for (CameraSetting& s : m_settings) {
        if (s.key == key) {
            s.value = value;
            s.flags = flags;
            break;
        }
    }
    return true;
}

bool CamParams::SetSettingIfPresent(int key, int value, int flags)
{
    for (const CameraSetting& s : m_settings)
        if (s.key == key)
            return SetSetting(key, value, flags);
    return false;
}
