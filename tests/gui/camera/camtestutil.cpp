/*
 * Builds the inputs of the camera tests and reads back what they leave on disk. Device describes a
 * fake camera and EncodeJpeg turns raw pixels into frame bytes. SettingsFile keeps one file in a
 * temporary folder: the constructor writes it, Reopen loads it into a fresh ParaFile, and
 * DiskLines reads the disk past that ParaFile, so changes still held in memory do not show there.
 */
#include "tests/gui/camera/camtestutil.h"

#include <linux/videodev2.h>
#include <wx/image.h>
#include <wx/mstream.h>

namespace camtest {

qvtest::FakeCameraSpec Device(const std::string& card)
{
    qvtest::FakeCameraSpec s;
    s.card = card;
    s.sizes = {{1920, 1080}, {1280, 720}, {640, 480}, {320, 240}};
    s.controls = {
        {V4L2_CID_BRIGHTNESS, 0, 255, 1, 128, 100},
        {V4L2_CID_CONTRAST, 0, 100, 1, 50, 40},
    };
    return s;
}

std::string EncodeJpeg(const std::vector<unsigned char>& rgb, int w, int h)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    // The image borrows the pixels (static data), so rgb must hold w * h * 3 bytes and outlive
    // img; saving only reads them.
    wxImage img(w, h, const_cast<unsigned char*>(rgb.data()), true);
    wxMemoryOutputStream out;
    img.SetOption(wxIMAGE_OPTION_QUALITY, 90);
    if (!img.SaveFile(out, wxBITMAP_TYPE_JPEG))
        return {};
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

SettingsFile::SettingsFile(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    qvtest::WriteFile(path(), text);
    Reopen();
}

void SettingsFile::Reopen()
{
    // The old ParaFile is destroyed here, so a reference taken from file() before this call must
    // not be used afterwards.
    m_file = std::make_unique<ParaFile>(ParaFile::FindReplace);
    m_file->Open(wxString(path().string()));
}

std::vector<std::string> SettingsFile::DiskLines() const
{
    const std::string text = qvtest::ReadFile(path());
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r')
                cur.pop_back();
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Text after the last line break still counts as a line, while a final line break adds no
    // empty one.
    if (!cur.empty())
        lines.push_back(cur);
    return lines;
}

std::vector<std::string> CameraLines(const std::vector<std::string>& lines)
{
    static const char* const prefixes[] = {"Cam", "HWRes", "ParameterCnt:"};
    std::vector<std::string> out;
    for (const std::string& l : lines)
        for (const char* p : prefixes)
            if (l.rfind(p, 0) == 0) {
                out.push_back(l);
                break;
            }
    return out;
}

} // namespace camtest
