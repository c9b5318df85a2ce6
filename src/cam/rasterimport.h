// The raster-image import without a display: the settings record of the
// bitmap import dialog with its "BMP_" keys, the values derived from the
// settings and the machine, the image history, plain RGB pixel buffers
// with the operations that the writer needs (grey, mirror, high-quality
// rescale) and the raster G-code writer, which scans the workpiece in
// parallel lines (horizontal, vertical or diagonal) and turns every sample
// into a move whose S word is the laser power of its grey level.
//
// Units: mm, mm/min, ms; powers in percent of the range MinS..MaxS.  Plain values; GUI
// thread (the writer calls its progress hook after every scan line).
#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <wx/string.h>

class ParaFile;

struct BmpImportSettings {
    double workpieceX = 150;
    double workpieceY = 100;
    bool keepAspect = true;
    bool useOriginalSize = false;
    double pwrWhite = 0;
    double pwrBlack = 100;
    double pwrSkip = 2;
    double noiseReduction = 1;
    double lineDist = 0.25;
    double workFeed = 2500;
    double calibOffs = 15; // laser delay, ms
    double gamma = 2;
    int origin = 0;        // 0 bottom left, 1 center
    int scanDir = 0;       // 0 horizontally, 1 vertically, 2 diagonally
    bool bidirectional = true;

    bool operator==(const BmpImportSettings&) const = default;

    // Missing keys keep the value the record holds.
    void Load(ParaFile& file);
    void Save(ParaFile& file) const;
    // Distance in mm travelled at the work feed during the laser delay.
    double DelayDistance() const { return calibOffs * workFeed / 60000.0; }
};

// Values the dialog shows and the writer uses.
struct RasterDerived {
    double runUp = 0;          // run-up distance (plus the delay distance when bidirectional)
    double turningLoop = 0;    // run-up + half a line distance
    double effectiveRes = 0.3; // spacing of the samples along a line
};
RasterDerived ComputeRasterDerived(const BmpImportSettings& s, double minWorkAccel);

// The workpiece size of an image printed at its stored resolution (unit 1
// pixels per inch, 2 per centimetre); false when it has none.
bool OriginalImageSize(int width, int height, int resX, int resY, int unit, double& sizeX, double& sizeY);

// The rotation angle of the "Rotate" field reduced into (0, 360]; false
// (nothing to do) for 0, negative or not finite angles.
bool ReduceRotationAngle(double& degrees);

// 8-bit RGB pixels, rows from the top.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // width * height * 3

    bool IsOk() const { return width > 0 && height > 0 && rgb.size() == size_t(width) * size_t(height) * 3; }
};

// 8-bit grey pixels, rows in the order kept by the caller.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> px;
    uint8_t At(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

// Grey by the weights 0.299, 0.587, 0.114 (rounded), rows turned upside
// down (row 0 is the bottom edge).
GreyImage GreyBottomUp(const RgbImage& img);
// Rescaled to w x h: box average where it shrinks, bilinear where it grows.
GreyImage Rescale(const GreyImage& img, int w, int h);

// The image history of the dialog: the current image and up to five
// earlier states, no redo.
template <class Image>
class ImageHistory {
public:
    void Reset(const Image& first)
    {
        for (auto& s : slots)
            s = Image();
        slots[0] = first;
        index = 0;
    }
    void Push(const Image& img)
    {
        if (index <= 4) {
            ++index;
        } else {
            for (int i = 1; i <= 5; ++i)
                slots[i - 1] = slots[i];
        }
        slots[index] = img;
    }
    // False at the oldest state (nothing undone).
    bool Undo()
    {
        if (index == 0)
            return false;
        --index;
        return true;
    }
    void ReplaceOldest(const Image& img) { slots[0] = img; }
    const Image& Current() const { return slots[index]; }
    int Index() const { return index; }

private:
    Image slots[6];
    int index = 0;
};

// The machine values the writer reads.
struct RasterMachine {
    double maxS = 1000;       // S of full power
    double minS = 0;          // S of no power (the beam off): power spans MinS..MaxS
    double minWorkAccel = 1000; // mm/s²
    bool centerAbs = false;   // arc centres absolute
    // The travel in the program's coordinates (the machine's travel less
    // the work offset the program runs in), X and Y; unbounded when unknown.
    double travelMin[2] = {-HUGE_VAL, -HUGE_VAL};
    double travelMax[2] = {HUGE_VAL, HUGE_VAL};
};

// Writes the raster program of `image` (its top row is the picture's top)
// to `outputPath`.  False with the reason in `error` when the settings
// cannot give a program (workpiece below one sample or line, feed or
// acceleration 0) or the file cannot be written; no file is left then and
// an existing program is kept.  `progress` (may be empty) gets a percentage
// after every scan line.  The picture lies where the origin says ("bottom
// left": its lower left corner at X 0 Y 0); the run-ups and turning loops
// lie beyond its edges.  Where they (or the picture) leave the travel of
// `m`, `notice` says by how much on which side; the program is written all
// the same.  S words lie in MinS..MaxS; where the beam must be off (run-
// outs, turning loops, line changes, samples at or below the skip power) it
// is off: S0 on a set whose MinS is 0, else M5 and M3 again at the next
// burning move.
bool WriteRasterProgram(const RgbImage& image, const BmpImportSettings& s, const RasterMachine& m,
                        const wxString& inputName, const std::string& outputPath, std::string& error,
                        const std::function<void(int)>& progress = {}, std::string* notice = nullptr);

// The same program as text into `out` (for tests and the benchmark).
bool BuildRasterProgram(const RgbImage& image, const BmpImportSettings& s, const RasterMachine& m,
                        const wxString& inputName, std::string& out, std::string& error,
                        const std::function<void(int)>& progress = {}, std::string* notice = nullptr);
// The number of samples that the program scans (the benchmark's figure).
long long RasterSampleCount(const RgbImage& image, const BmpImportSettings& s, const RasterMachine& m);
