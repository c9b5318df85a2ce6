// The camera section of "GuiSettings.txt": per camera index NN (camera
// number - 1) the keys "CamName:_NN" .. "ParameterCnt:_NN", and the picture
// settings as "CamNN-ID:_MM" etc. for entry MM of the camera's list.
#include <wx/log.h>

#include "config/parafile.h"
#include "gui/camera/videocam.h"

namespace {
// Index 0 is the on/off value, 1 to 3 are red, green and blue; LoadConfig relies on this order.
const char* const CrossKeys[4] = {"CamCross:", "CamCross_R:", "CamCross_G:", "CamCross_B:"};
const char* const CircleKeys[4] = {"CamCircle:", "CamCircle_R:", "CamCircle_G:", "CamCircle_B:"};
// The keys ClearConfig removes for each camera. A key added to SaveConfig outside the picture
// settings list must be added here as well, or it stays in the file after clearing.
const char* const FirstTable[] = {
    "CamName:", "CamDevName:", "CamFlags:", "CamAngle:", "CamCross:", "CamCross_R:",
    "CamCross_G:", "CamCross_B:", "CamCrossX:", "CamCrossY:", "CamCircle:", "CamCircle_R:",
    "CamCircle_G:", "CamCircle_B:", "CamCircleRad:", "HWResX:", "HWResY:", "ParameterCnt:",
};

// Camera index 3 with "-ID:" gives "Cam03-ID:"; the entry number is passed to the file separately.
std::string Prefixed(int camera, const char* suffix)
{
    return wxString::Format("Cam%02d%s", camera, suffix).ToStdString();
}

// A name is one line of the file: line breaks are kept as backslash + "n"
// (a CR, alone or before an LF, counts as one line break).
wxString StoredText(wxString text)
{
    // The pair has to go first. Otherwise the CR of "a\r\nb" would be replaced alone and the name
    // would come back with two line breaks instead of one.
    text.Replace("\r\n", "\n");
    text.Replace("\r", "\n");
    return EscapeNewlines(text);
}

wxString ReadText(wxString text) { return UnescapeNewlines(text); }
} // namespace

void VideoCam::LoadConfig(ParaFile& file)
{
    auto lock = file.Lock();
    for (int i = 0; i < MaxCameras && i < m_count; ++i) {
        CamParams& cam = m_cams[i];
        wxString name, devName;
        // A missing name ends the loading for all later cameras too, whereas a device name that
        // does not match skips only this one.
        if (!file.ReadIndexedString("CamName:", i, &name) || !file.ReadIndexedString("CamDevName:", i, &devName))
            break;
        // The settings belong to the device they were stored for: a camera
        // index now served by another device keeps its own settings.
        if (ReadText(devName) != cam.GetDeviceName())
            continue;
        cam.SetName(ReadText(name));

        int cross[4] = {0, 0, 0, 0};
        bool allCross = true;
        for (int k = 0; k < 4; ++k)
            allCross = file.ReadIndexedInt(CrossKeys[k], i, &cross[k]) && allCross;
        // One missing key leaves the cross-hair as it was, unlike the circle below, which is then
        // switched off and made green. The mask keeps the low byte of a stored colour value: 300
        // becomes 44.
        if (allCross)
            cam.SetCross(cross[0] != 0, static_cast<unsigned char>(cross[1] & 0xff),
                         static_cast<unsigned char>(cross[2] & 0xff), static_cast<unsigned char>(cross[3] & 0xff));

        // The results of these reads are not checked, so the starting values, the centre of the
        // picture, count when a read leaves them alone. The radius and the resolution below work
        // the same way.
        double x = 50, y = 50;
        file.ReadIndexedDouble("CamCrossX:", i, &x);
        file.ReadIndexedDouble("CamCrossY:", i, &y);
        cam.SetCrossPosition(x, y);

        int circle[4] = {0, 0, 0, 0};
        bool allCircle = true;
        for (int k = 0; k < 4 && allCircle; ++k)
            allCircle = file.ReadIndexedInt(CircleKeys[k], i, &circle[k]);
        if (allCircle)
            cam.SetCircle(circle[0] != 0, wxColour(static_cast<unsigned char>(circle[1] & 0xff),
                                                   static_cast<unsigned char>(circle[2] & 0xff),
                                                   static_cast<unsigned char>(circle[3] & 0xff)));
        else
            cam.SetCircle(false, wxColour(0, 255, 0));

        double radius = 10;
        file.ReadIndexedDouble("CamCircleRad:", i, &radius);
        cam.SetCircleRadius(radius);

        int flags = 0;
        double angle = 0;
        // Flags and angle are taken only as a pair; if either is missing the orientation stays as
        // it was.
        if (file.ReadIndexedInt("CamFlags:", i, &flags) && file.ReadIndexedDouble("CamAngle:", i, &angle))
            cam.SetOrientation(flags, angle);
        // The values above were set on the record directly, past the VideoCam setters, so the
        // generation has to be raised here.
        Changed(i + 1);

        // Without stored values this repeats the request for the largest size made by Init.
        // SetResolution stops the device and sets it up again; the picture settings are sent after
        // that, to the device in its new state.
        int resX = 10000, resY = 10000;
        file.ReadIndexedInt("HWResX:", i, &resX);
        file.ReadIndexedInt("HWResY:", i, &resY);
        SetResolution(i + 1, resX, resY);

        int count = 0;
        if (file.ReadIndexedInt("ParameterCnt:", i, &count) && count > 0) {
            const std::string idKey = Prefixed(i, "-ID:");
            const std::string valKey = Prefixed(i, "-val:");
            const std::string flagKey = Prefixed(i, "-flag:");
            for (int m = 0; m < count; ++m) {
                int key = 0, value = 0, f = 0;
                // The stored "-Name:" is not read back: a setting is identified by its key number
                // alone.
                if (file.ReadIndexedInt(idKey.c_str(), m, &key) && file.ReadIndexedInt(valKey.c_str(), m, &value)
                    && file.ReadIndexedInt(flagKey.c_str(), m, &f))
                    cam.SetSettingIfPresent(key, value, f);
                // An entry with a missing key does not end the list; a
                // stored count far beyond what was written only costs
                // look-ups.
                if (m >= 1000)
                    break;
            }
        }
    }
}

void VideoCam::SaveConfig(ParaFile& file)
{
    {
        // The inner block ends the lock before the log message. After ClearConfig the loop has no
        // cameras, so removed keys are not written back, yet the file is still stored.
        auto lock = file.Lock();
        for (int i = 0; i < m_count; ++i) {
            const CamParams& cam = m_cams[i];
            double angle = 0;
            const int flags = cam.GetOrientation(angle);
            wxColour cross;
            const bool crossOn = cam.GetCross(cross);
            wxColour circle;
            const bool circleOn = cam.GetCircle(circle);
            double x = 0, y = 0;
            cam.GetCrossPosition(x, y);
            int w = 0, h = 0;
            GetResolution(i + 1, w, h);
            // Init records a working size for every camera it takes in, so there is one to fall
            // back on even if no later set-up succeeded. Without this, 0 x 0 would be stored and
            // requested at the next start.
            if (w <= 0 || h <= 0) {
                // A camera that is not capturing now (unplugged, a failed
                // set-up) keeps the size it last worked at.
                w = m_frames[i].setUp.GetWidth();
                h = m_frames[i].setUp.GetHeight();
            }

            file.WriteIndexedString("CamName:", i, StoredText(cam.GetName()));
            file.WriteIndexedString("CamDevName:", i, StoredText(cam.GetDeviceName()));
            file.WriteIndexedInt("CamFlags:", i, flags);
            file.WriteIndexedDouble("CamAngle:", i, angle);
            file.WriteIndexedInt("CamCross:", i, crossOn ? 1 : 0);
            file.WriteIndexedInt("CamCross_R:", i, cross.Red());
            file.WriteIndexedInt("CamCross_G:", i, cross.Green());
            file.WriteIndexedInt("CamCross_B:", i, cross.Blue());
            file.WriteIndexedDouble("CamCrossX:", i, x);
            file.WriteIndexedDouble("CamCrossY:", i, y);
            file.WriteIndexedInt("CamCircle:", i, circleOn ? 1 : 0);
            file.WriteIndexedInt("CamCircle_R:", i, circle.Red());
            file.WriteIndexedInt("CamCircle_G:", i, circle.Green());
            file.WriteIndexedInt("CamCircle_B:", i, circle.Blue());
            file.WriteIndexedDouble("CamCircleRad:", i, cam.GetCircleRadius());
            file.WriteIndexedInt("HWResX:", i, w);
            file.WriteIndexedInt("HWResY:", i, h);
            const std::string nameKey = Prefixed(i, "-Name:");
            const std::string idKey = Prefixed(i, "-ID:");
            const std::string valKey = Prefixed(i, "-val:");
            const std::string flagKey = Prefixed(i, "-flag:");
            // Entries are numbered from 0 without gaps and the count is written after them. If a
            // list shrinks from 12 to 8, entries 8 to 11 are not removed here, but LoadConfig
            // reads only 0 to 7.
            int written = 0;
            for (const CameraSetting& s : cam.GetSettings()) {
                file.WriteIndexedString(nameKey.c_str(), written, StoredText(s.name));
                file.WriteIndexedInt(idKey.c_str(), written, s.key);
                file.WriteIndexedInt(valKey.c_str(), written, s.value);
                file.WriteIndexedInt(flagKey.c_str(), written, s.flags);
                ++written;
            }
            file.WriteIndexedInt("ParameterCnt:", i, written);
        }
        file.Write();
    }
    wxLogMessage("VideoCam::SaveConfig called");
}

void VideoCam::ClearConfig(ParaFile& file)
{
    auto lock = file.Lock();
    for (int i = 0; i < m_count; ++i) {
        int count = 0;
        // Has to be read before the loop below, which removes "ParameterCnt:" itself; the count is
        // needed afterwards to find the entries of the picture settings.
        file.ReadIndexedInt("ParameterCnt:", i, &count);
        for (const char* key : FirstTable)
            file.RemoveIndexedEntry(key, i);
        const char* const suffixes[] = {"-Name:", "-ID:", "-val:", "-flag:"};
        for (const char* suffix : suffixes) {
            const std::string key = Prefixed(i, suffix);
            for (int m = 0; m < count && m < 1000; ++m)
                file.RemoveIndexedEntry(key.c_str(), m);
        }
        const std::string resX = Prefixed(i, "-ResX:");
        const std::string resY = Prefixed(i, "-ResY:");
        // No count is stored for these keys, so the loop goes on to the first missing "-ResX:"
        // entry: with 0 to 2 present it removes three pairs and ends at 3.
        for (int m = 0;; ++m) {
            int dummy = 0;
            if (!file.ReadIndexedInt(resX.c_str(), m, &dummy))
                break;
            file.RemoveIndexedEntry(resX.c_str(), m);
            file.RemoveIndexedEntry(resY.c_str(), m);
        }
    }
    // No camera until the next start: the devices are given free, and every
    // camera number is invalid from now on.
    for (int i = 0; i < m_count; ++i)
        m_kit->StopDevice(m_cams[i].GetDeviceIndex());
    // Comes after the stop loop, which still needs the count. The records remain in m_cams but Cam
    // no longer gives them out, and views still open are left alone because UpdateViews returns at
    // once. m_cleared keeps a later Init from listing the devices again.
    m_count = 0;
    m_cleared = true;
}
