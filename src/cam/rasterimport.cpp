/*
 * Turns a picture into an NC program that burns it line by line, with the grey value setting the
 * beam power. The image goes through GreyBottomUp to grey rows that run upwards, Plan sizes the
 * sample grid, Rescale fits the picture to it, and one of three scans feeds the samples to
 * AddPixel. EmitBlock joins samples of like power into single moves and hands the text to a Sink,
 * which fills a string or a temporary file that is committed at the end. When the caller wants a
 * notice, Convert first runs the same scan on a second writer that only measures. Plan must
 * succeed before a writer runs, since it sets the counts the scans use.
 */
#include "cam/rasterimport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <wx/intl.h>

#include "cam/camfile.h"
#include "config/constants.h"
#include "config/formatting.h"
#include "config/parafile.h"

// --- settings ------------------------------------------------------------------

void BmpImportSettings::Load(ParaFile& f)
{
    f.ReadDouble("BMP_workpieceX", &workpieceX);
    f.ReadDouble("BMP_workpieceY", &workpieceY);
    f.ReadBool("BMP_keepAspect", &keepAspect);
    f.ReadBool("BMP_useOriginalSize", &useOriginalSize);
    f.ReadDouble("BMP_pwrWhite", &pwrWhite);
    f.ReadDouble("BMP_pwrBlack", &pwrBlack);
    f.ReadDouble("BMP_pwrSkip", &pwrSkip);
    f.ReadDouble("BMP_noiseReduction", &noiseReduction);
    f.ReadDouble("BMP_lineDist", &lineDist);
    f.ReadDouble("BMP_workFeed", &workFeed);
    f.ReadDouble("BMP_calibOffs", &calibOffs);
    f.ReadDouble("BMP_gamma", &gamma);
    f.ReadInt("BMP_origin", &origin);
    f.ReadInt("BMP_scanDir", &scanDir);
    f.ReadBool("BMP_bidirectional", &bidirectional);
}

// Writes the same keys that Load reads, with the switches stored as 1 or 0. A key renamed on one
// side only would lose its setting on the next load.
void BmpImportSettings::Save(ParaFile& f) const
{
    f.WriteDouble("BMP_workpieceX", workpieceX);
    f.WriteDouble("BMP_workpieceY", workpieceY);
    f.WriteInt("BMP_keepAspect", keepAspect ? 1 : 0);
    f.WriteInt("BMP_useOriginalSize", useOriginalSize ? 1 : 0);
    f.WriteDouble("BMP_pwrWhite", pwrWhite);
    f.WriteDouble("BMP_pwrBlack", pwrBlack);
    f.WriteDouble("BMP_pwrSkip", pwrSkip);
    f.WriteDouble("BMP_noiseReduction", noiseReduction);
    f.WriteDouble("BMP_lineDist", lineDist);
    f.WriteDouble("BMP_workFeed", workFeed);
    f.WriteDouble("BMP_calibOffs", calibOffs);
    f.WriteDouble("BMP_gamma", gamma);
    f.WriteInt("BMP_origin", origin);
    f.WriteInt("BMP_scanDir", scanDir);
    f.WriteInt("BMP_bidirectional", bidirectional ? 1 : 0);
}

// The feed per minute becomes v per second, and v²/(2a) is the distance needed to reach it from
// standstill. With a feed of 6000 and an acceleration of 500, v is 100, the run-up 100 * 100 / 500
// * 0.5 = 10 mm and the effective resolution 0.75 mm. An acceleration of 0 is not caught here;
// Plan refuses it before a scan uses the result.
RasterDerived ComputeRasterDerived(const BmpImportSettings& s, double a)
{
    RasterDerived d;
    const double v = s.workFeed / 60.0;
    d.runUp = v * v / a * 0.5;
    // Two-way scans shift their samples along the travel by this distance, in either sense, so the
    // run-up grows by its absolute value.
    if (s.bidirectional)
        d.runUp += std::fabs(s.DelayDistance());
    // The half circle joining two lines has a radius of half the line distance and reaches that
    // much further out than the run-up.
    d.turningLoop = d.runUp + s.lineDist * 0.5;
    d.effectiveRes = v * 0.0075;
    return d;
}

// Unit 1 is pixels per inch, unit 2 pixels per centimetre; with another unit, or a resolution not
// above 0, the result is false and sx and sy stay untouched. For example, 600 pixels at 300 per
// inch give 600 / 300 * 25.4 = 50.8 mm.
bool OriginalImageSize(int w, int h, int resX, int resY, int unit, double& sx, double& sy)
{
    const double factor = unit == 1 ? 25.4 : unit == 2 ? 10.0 : 0.0;
    if (factor == 0 || resX <= 0 || resY <= 0)
        return false;
    sx = static_cast<double>(w) / resX * factor;
    sy = static_cast<double>(h) / resY * factor;
    return true;
}

// Brings an angle into the range above 0 up to and including 360: 725 becomes 5, 720 becomes 360,
// and 360 stays. Zero, negative, infinite and NaN angles return false and are left as they were.
bool ReduceRotationAngle(double& a)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(a > 0) || !std::isfinite(a))
        return false;
    if (a > 360) {
        // Whole turns off at once: the loop of single turns never ends for
        // angles where subtracting 360 changes nothing.
        a = std::fmod(a, 360.0);
        if (a == 0)
            a = 360;
    }
    return true;
}

// --- pixels --------------------------------------------------------------------

GreyImage GreyBottomUp(const RgbImage& img)
{
    GreyImage g;
    g.width = img.width;
    g.height = img.height;
    g.px.resize(size_t(img.width) * size_t(img.height));
    for (int y = 0; y < img.height; ++y) {
        const uint8_t* src = img.rgb.data() + size_t(y) * size_t(img.width) * 3;
        // The source's top row goes to the last row here, so that a growing row index means a
        // growing Y on the machine, as the scans expect.
        uint8_t* dst = g.px.data() + size_t(img.height - 1 - y) * size_t(img.width);
        for (int x = 0; x < img.width; ++x) {
            const double luma = src[0] * 0.299 + src[1] * 0.587 + src[2] * 0.114;
            // Rounds to the nearest grey; the limit keeps a rounding error in the weighted sum
            // from wrapping past 255.
            dst[x] = static_cast<uint8_t>(std::min(255.0, std::floor(luma + 0.5)));
            src += 3;
        }
    }
    return g;
}

namespace {

// Weights of one output coordinate over the source: box average when
// shrinking, linear between the two nearest when growing.
struct Taps {
    std::vector<int> first, count;
    std::vector<float> weight; // count entries per output, stored from first index
    std::vector<size_t> start;
};

// The weights of one output add up to 1, so brightness is kept. Shrinking 5 pixels to 2 gives a
// scale of 2.5: output 0 covers 0 to 2.5 and takes pixels 0, 1 and 2 with weights 0.4, 0.4 and
// 0.2. Both sizes must be above 0, which Rescale checks first.
Taps MakeTaps(int src, int dst)
{
    Taps t;
    t.first.resize(size_t(dst));
    t.count.resize(size_t(dst));
    t.start.resize(size_t(dst));
    const double scale = static_cast<double>(src) / dst;
    for (int o = 0; o < dst; ++o) {
        t.start[size_t(o)] = t.weight.size();
        if (scale >= 1.0) {
            const double a = o * scale, b = (o + 1) * scale;
            const int i0 = static_cast<int>(std::floor(a));
            // The limit to the last source pixel catches a right edge that rounding has pushed
            // just past the image.
            const int i1 = std::min(src - 1, static_cast<int>(std::ceil(b)) - 1);
            t.first[size_t(o)] = i0;
            t.count[size_t(o)] = i1 - i0 + 1;
            for (int i = i0; i <= i1; ++i) {
                const double w = std::min(b, i + 1.0) - std::max(a, static_cast<double>(i));
                t.weight.push_back(static_cast<float>(w / scale));
            }
        } else {
            // Pixel centres are matched, not corners. Growing 2 pixels to 4, output 1 lies at 1.5
            // * 0.5 - 0.5 = 0.25 and mixes pixels 0 and 1 with weights 0.75 and 0.25.
            const double c = (o + 0.5) * scale - 0.5;
            int i0 = static_cast<int>(std::floor(c));
            double f = c - i0;
            // Outputs before the first or behind the last pixel centre take the edge pixel alone,
            // so nothing outside the image is read.
            if (i0 < 0) {
                i0 = 0;
                f = 0;
            }
            if (i0 >= src - 1) {
                i0 = src - 1;
                f = 0;
            }
            t.first[size_t(o)] = i0;
            t.count[size_t(o)] = f > 0 ? 2 : 1;
            t.weight.push_back(static_cast<float>(1 - f));
            if (f > 0)
                t.weight.push_back(static_cast<float>(f));
        }
    }
    return t;
}

} // namespace

// Applies the weights of both axes: every source row that counts for an output row is first summed
// across, then added with its row weight. An image that already has the size is returned as a
// copy, and an empty source gives a black image of the wanted size.
GreyImage Rescale(const GreyImage& img, int w, int h)
{
    if (w == img.width && h == img.height)
        return img;
    GreyImage out;
    out.width = w;
    out.height = h;
    // Negative sizes are raised to 0 first, as they would turn into huge values in size_t.
    out.px.assign(size_t(std::max(0, w)) * size_t(std::max(0, h)), 0);
    if (w <= 0 || h <= 0 || img.width <= 0 || img.height <= 0)
        return out;
    const Taps tx = MakeTaps(img.width, w);
    const Taps ty = MakeTaps(img.height, h);
    std::vector<float> acc(static_cast<size_t>(w));
    for (int oy = 0; oy < h; ++oy) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        const size_t ys = ty.start[size_t(oy)];
        for (int k = 0; k < ty.count[size_t(oy)]; ++k) {
            const int sy = ty.first[size_t(oy)] + k;
            const float wy = ty.weight[ys + size_t(k)];
            const uint8_t* src = img.px.data() + size_t(sy) * size_t(img.width);
            for (int ox = 0; ox < w; ++ox) {
                const size_t xs = tx.start[size_t(ox)];
                const int x0 = tx.first[size_t(ox)];
                float v = 0;
                for (int j = 0; j < tx.count[size_t(ox)]; ++j)
                    v += src[x0 + j] * tx.weight[xs + size_t(j)];
                acc[size_t(ox)] += v * wy;
            }
        }
        uint8_t* dst = out.px.data() + size_t(oy) * size_t(w);
        // Adding 0.5 before the truncating cast rounds to nearest.
        for (int ox = 0; ox < w; ++ox)
            dst[ox] = static_cast<uint8_t>(std::clamp(acc[size_t(ox)] + 0.5f, 0.0f, 255.0f));
    }
    return out;
}

// --- writer --------------------------------------------------------------------

namespace {

constexpr double Sqrt2 = 1.4142135623730951;

// One move of the program. The defaults mark "nothing yet": g below 0 is an empty slot, and the
// far-off position and the negative feed differ from real values, so the first block written
// carries X, Y and F. The directions 0 to 7 count in steps of 45 degrees from +X towards +Y; -1
// means no direction.
struct RasterBlock {
    int g = -1;
    double x = -9999.99, y = -9999.99;
    double i = 0, j = 0;
    double s = 0;
    double f = -1;
    int dir = -1;
};

// Output in pieces: to a string or through a temporary file.
struct Sink {
    std::string* text = nullptr;
    AtomicFile* file = nullptr;
    std::string buf;
    bool ok = true;

    // A failed write leaves ok false for good, whatever later writes return. The last part stays
    // in the buffer until Flush is called, so that has to happen before the file is committed.
    void Flush()
    {
        if (file && !buf.empty()) {
            ok = file->Write(buf) && ok;
            buf.clear();
        }
    }
    std::string& Out() { return text ? *text : buf; }
    void Line(const std::string& l)
    {
        Out() += l;
        Out() += '\n';
        if (!text && buf.size() > (1u << 20))
            Flush();
    }
};

// Works with three blocks: next is being filled, pending is held back because it may still grow,
// and last is the one written before it. Run resets only next, so a writer serves for a single
// run, either measuring or writing. The settings, the machine and the sink are held by reference
// and must outlive it.
class RasterWriter {
public:
    RasterWriter(const BmpImportSettings& s, const RasterMachine& m, Sink& sink) : s(s), m(m), out(sink)
    {
        const RasterDerived d = ComputeRasterDerived(s, m.minWorkAccel);
        runUp = d.runUp;
        effRes = d.effectiveRes;
        // 0 to 100 percent of power span MinS..MaxS.  The blocks hold the
        // power above MinS, so that 0 stays "off" for the merging; off is
        // written as S0 where MinS is 0, else as M5 (an S of MinS would
        // still burn).
        minS = m.minS;
        offByM5 = m.minS > 0;
        // A maximum below the minimum gives a scale of 0, and with it every power is 0.
        sScale = std::max(0.0, m.maxS - m.minS) / 100.0;
        // Both thresholds are given in percent and are brought to the same S units as the power
        // table they are compared with.
        noise = s.noiseReduction * sScale;
        skip = s.pwrSkip * sScale;
        // The scans count from the lower left corner; with another origin than 0 the program's
        // zero moves to the centre of the workpiece. The offset is added only when a block is
        // written or measured.
        if (s.origin != 0) {
            offX = -s.workpieceX / 2;
            offY = -s.workpieceY / 2;
        }
        // The power for every grey is worked out once. With black at 80, white at 0, gamma 1 and
        // an S range of 0 to 1000, grey 0 gives 800, grey 51 gives (80 - 0.2 * 80) * 10 = 640 and
        // grey 255 gives 0.
        for (int g = 0; g < 256; ++g)
            power[g] = (s.pwrBlack + std::pow(g / 255.0, s.gamma) * (s.pwrWhite - s.pwrBlack)) * sScale;
    }

    // Runs the scan without writing and notes its lowest and highest X and
    // Y (arcs by their whole circle), the origin offset included.
    void Measure(const GreyImage& grey)
    {
        measuring = true;
        Run(grey, {});
        measuring = false;
    }

    // Sizes of the scan; false when the workpiece gives no sample.
    bool Plan(const GreyImage& img, std::string& error)
    {
        // The negated comparisons refuse NaN as well as zero and negative values.
        if (!(s.workFeed > 0) || !(m.minWorkAccel > 0)) {
            error = "the work feed and the acceleration must be above 0";
            return false;
        }
        if (!(s.lineDist > 0) || !(s.workpieceX > 0) || !(s.workpieceY > 0)) {
            error = "the workpiece and the line distance must be above 0";
            return false;
        }
        // Counts are capped before the cast, which is undefined for values out of range. Even with
        // the samples doubled below, 4e9 * 2e9 = 8e18 still fits the product in long long.
        const auto trunc = [](double v) { return v < 2e9 ? static_cast<long long>(v) : 2000000000LL; };
        if (s.scanDir == 2) {
            // Cells of this side put neighbouring diagonals exactly one line distance apart; along
            // a diagonal, one cell is then two line distances long.
            const double cell = s.lineDist * Sqrt2;
            cols = trunc(s.workpieceX / cell);
            rows = trunc(s.workpieceY / cell);
        } else {
            const bool h = s.scanDir != 1;
            long long n = trunc((h ? s.workpieceX : s.workpieceY) / effRes);
            const long long size = h ? img.width : img.height;
            // The image's own pixel count is used between one and two times the count from the
            // effective resolution, and is limited to that range. With n at 400, an image 1000
            // wide gives 800 samples, one of 600 gives 600 and one of 300 gives 400.
            if (size > 2 * n)
                n = 2 * n;
            else if (size > n)
                n = size;
            samples = n;
            lines = trunc((h ? s.workpieceY : s.workpieceX) / s.lineDist);
        }
        const long long a = s.scanDir == 2 ? cols : samples, b = s.scanDir == 2 ? rows : lines;
        if (a <= 0 || b <= 0) {
            error = "the workpiece is smaller than one sample or one line";
            return false;
        }
        // As both counts are at least 1 here, this limit also means that each fits the int the
        // scans convert it to.
        if (a * b > 400000000LL) {
            error = "too many samples for one program";
            return false;
        }
        return true;
    }

    // Holds only after Plan has returned true.
    long long Count() const
    {
        if (s.scanDir == 2)
            return cols * rows;
        return samples * lines;
    }

    void Run(const GreyImage& grey, const std::function<void(int)>& progress)
    {
        next = RasterBlock();
        next.g = 0;
        next.f = s.workFeed;
        next.s = 0;
        // At 2 the first burning sample is reached with a rapid move and a run-in, as there is no
        // line before it to turn from.
        lineChange = 2;
        if (s.scanDir == 1)
            ScanVertical(grey, progress);
        else if (s.scanDir == 2)
            ScanDiagonal(grey, progress);
        else
            ScanHorizontal(grey, progress);
        // Without a direction RunOutAndIn stops after the run-out, so the program ends with the
        // beam off and the axis slowing down. If pending is a blank tail it is replaced by the
        // last written block, and the run-out starts where the burning ended.
        next.dir = -1;
        if (pending.s == 0)
            pending = last;
        RunOutAndIn(0);
    }

private:
    // Lines run along X, the first one half a line distance above the lower edge. Two-way scans
    // turn round after every line, one-way scans start each line at the left again.
    void ScanHorizontal(const GreyImage& grey, const std::function<void(int)>& progress)
    {
        const int n = static_cast<int>(samples), mm = static_cast<int>(lines);
        const GreyImage img = Rescale(grey, n, mm);
        const double px = s.workpieceX / n;
        const double shift = s.bidirectional ? s.DelayDistance() : 0;
        int step = 1;
        double y = s.lineDist / 2;
        for (int r = 0; r < mm; ++r) {
            int c = step > 0 ? 0 : n - 1;
            next.dir = step > 0 ? 0 : 4;
            next.y = y;
            const uint8_t* row = img.px.data() + size_t(r) * size_t(n);
            for (;;) {
                next.s = power[row[c]];
                // A block holds the end of its move, which is the right edge of a sample when
                // going right and the left edge when going left. With samples of 0.5 mm, sample 3
                // ends at 2.0 going right and at 1.5 going left.
                const double end = c * px + (step > 0 ? px : 0);
                const bool done = step > 0 ? c == n - 1 : c == 0;
                // The shift follows the travel, so it acts in opposite senses on alternate lines
                // and can bring their marks into line.
                next.x = end + step * shift;
                AddPixel(px);
                c += step;
                if (done)
                    break;
            }
            // The callback may be empty, as it is when measuring.
            if (progress)
                progress(static_cast<int>(y / s.workpieceY * 100));
            y += s.lineDist;
            ++lineChange;
            if (s.bidirectional)
                step = -step;
        }
    }

    // The horizontal scan with the axes exchanged: the image is scaled to lines by samples, r
    // picks the column and c runs up or down in it.
    void ScanVertical(const GreyImage& grey, const std::function<void(int)>& progress)
    {
        const int n = static_cast<int>(samples), mm = static_cast<int>(lines);
        const GreyImage img = Rescale(grey, mm, n);
        const double px = s.workpieceY / n;
        const double shift = s.bidirectional ? s.DelayDistance() : 0;
        int step = 1;
        double x = s.lineDist / 2;
        for (int r = 0; r < mm; ++r) {
            int c = step > 0 ? 0 : n - 1;
            next.dir = step > 0 ? 2 : 6;
            next.x = x;
            for (;;) {
                next.s = power[img.At(r, c)];
                const double end = c * px + (step > 0 ? px : 0);
                const bool done = step > 0 ? c == n - 1 : c == 0;
                next.y = end + step * shift;
                AddPixel(px);
                c += step;
                if (done)
                    break;
            }
            if (progress)
                progress(static_cast<int>(x / s.workpieceX * 100));
            x += s.lineDist;
            ++lineChange;
            if (s.bidirectional)
                step = -step;
        }
    }

    // The cells of diagonal k are those with x + y = k, run towards the upper left, or back to the
    // lower right on reversed lines.
    void ScanDiagonal(const GreyImage& grey, const std::function<void(int)>& progress)
    {
        const double cell = s.lineDist * Sqrt2;
        const double shift = s.bidirectional ? s.DelayDistance() / Sqrt2 : 0;
        const int W = static_cast<int>(cols), H = static_cast<int>(rows);
        const GreyImage img = Rescale(grey, W, H);
        const int M = std::max(W, H);
        bool reverse = false;
        int step = 1;
        for (int k = 0; k <= W + H - 2; ++k) {
            // The diagonal is first taken too long and then clipped at the right, the top and the
            // left edge, keeping x + y. With 4 by 3 cells and k = 4, the ends (4,0) and (0,4)
            // become (3,1) and (2,2).
            int x0 = k, y0 = 0, x1 = k - M, y1 = M;
            int e = x0 - W + 1;
            if (e > 0) {
                y0 += e;
                x0 -= e;
            }
            e = y1 - H + 1;
            if (e > 0) {
                y1 -= e;
                x1 += e;
            }
            e = -x1;
            if (e > 0) {
                y1 -= e;
                x1 += e;
            }
            if (reverse) {
                std::swap(x0, x1);
                std::swap(y0, y1);
                next.dir = 7;
            } else {
                next.dir = 3;
            }
            int x = x0, y = y0;
            for (;;) {
                next.s = power[img.At(x, y)];
                next.x = x * cell;
                next.y = y * cell;
                // The move ends at the corner of the cell that the travel leaves by: the upper
                // left one, or the lower right one on a reversed line. The shift was divided by
                // the root of 2 because it is applied to both axes.
                if (!reverse) {
                    next.x -= shift;
                    next.y += cell + shift;
                } else {
                    next.x += cell + shift;
                    next.y -= shift;
                }
                const bool done = y == y1;
                AddPixel(2 * s.lineDist);
                y += step;
                x -= step;
                if (done)
                    break;
            }
            if (progress)
                progress(k * 100 / (W + H));
            ++lineChange;
            if (s.bidirectional) {
                reverse = !reverse;
                step = -step;
            }
        }
    }

    // Takes the sample whose end is in next; d is its length along the travel. Samples at or below
    // the skip power count as off and leave lineChange alone, so blank line ends and whole blank
    // lines cost no turn of their own.
    void AddPixel(double d)
    {
        next.g = 1;
        if (next.s <= skip) {
            next.s = 0;
            EmitBlock(false);
            return;
        }
        if (lineChange != 0) {
            // An off block held back here is the blank rest of earlier lines. Going back to the
            // last written block drops that stretch, and the run-out begins directly behind the
            // last burn.
            if (pending.s == 0)
                pending = last;
            // The turning loop fits only between neighbouring lines run in opposite directions.
            // After a blank line, or with one-way scans, the way to the next line is a rapid move.
            if (lineChange > 1 || !s.bidirectional)
                RunOutAndIn(d);
            else
                TurnLoop(d);
        }
        EmitBlock(false);
        lineChange = 0;
    }

    // Moves a block's position along its own direction, backwards when d is negative. A block
    // without a direction stays where it is.
    static void Advance(RasterBlock& b, double d)
    {
        const double q = d / Sqrt2;
        switch (b.dir) {
        case 0: b.x += d; break;
        case 1: b.x += q; b.y += q; break;
        case 2: b.y += d; break;
        case 3: b.x -= q; b.y += q; break;
        case 4: b.x -= d; break;
        case 5: b.x -= q; b.y -= q; break;
        case 6: b.y -= d; break;
        case 7: b.x += q; b.y -= q; break;
        default: break;
        }
    }

    // Runs out behind the last burn, goes by G0 to the run-up before the next one, and feeds with
    // the beam off to its start. With a run-up of 10 and a sample of 0.5 ending at X 20.5, the
    // rapid move goes to X 10 and the run-in to X 20. At the very first burn pending is still
    // empty, so the run-out falls away.
    void RunOutAndIn(double d)
    {
        const RasterBlock keep = next;
        next = pending;
        Advance(next, runUp);
        next.s = 0;
        EmitBlock(true);
        next = keep;
        next.g = 0;
        next.s = 0;
        Advance(next, -(runUp + d));
        // A forced call writes the block before this one, so it is this call that brings the
        // run-out into the program.
        EmitBlock(true);
        if (keep.dir == -1)
            return;
        next = keep;
        next.s = 0;
        Advance(next, -d);
        EmitBlock(true);
        next = keep;
    }

    // Joins two neighbouring lines without a stop: run-out with the beam off, a half circle, and a
    // run-in to the start of the sample in next. It relies on pending lying on the line just
    // before and running the opposite way.
    void TurnLoop(double d)
    {
        const RasterBlock keep = next;
        RasterBlock a = pending, b = next;
        Advance(a, runUp);
        Advance(b, -(runUp + d));
        const double h = s.lineDist / Sqrt2;
        int arc = 0;
        switch (pending.dir) {
        // Run-out and run-in seldom end level, as the burns of two lines end at different places.
        // Both are taken to the further one, so that neither falls short of its run-up and the arc
        // becomes an exact half circle. G2 or G3 is chosen so that the loop bulges away from the
        // picture.
        case 0: a.x = b.x = std::max(a.x, b.x); arc = 3; break;
        case 4: a.x = b.x = std::min(a.x, b.x); arc = 2; break;
        case 2: a.y = b.y = std::max(a.y, b.y); arc = 2; break;
        case 6: a.y = b.y = std::min(a.y, b.y); arc = 3; break;
        case 3:
            // On diagonals the next line lies h to the right and h above; the end that is further
            // out is kept and the other is set from it.
            if (a.y > b.y - h) {
                b.x = a.x + h;
                b.y = a.y + h;
            } else {
                a.x = b.x - h;
                a.y = b.y - h;
            }
            arc = 2;
            break;
        case 7:
            if (b.y - h > a.y) {
                b.x = a.x + h;
                b.y = a.y + h;
            } else {
                a.x = b.x - h;
                a.y = b.y - h;
            }
            arc = 3;
            break;
        default: arc = 0; break;
        }
        next = a;
        next.s = 0;
        EmitBlock(true);
        next = b;
        next.s = 0;
        next.g = arc;
        // The centre is midway between the two ends, given relative to the start of the arc.
        next.i = (b.x - a.x) / 2;
        next.j = (b.y - a.y) / 2;
        EmitBlock(true);
        next = keep;
        next.s = 0;
        Advance(next, -d);
        EmitBlock(true);
        next = keep;
    }

    void Word(char letter, double v, int decimals)
    {
        line += ' ';
        line += letter;
        char buf[FormatFixedBufferSize];
        line.append(buf, FormatFixedChars(buf, v, decimals, true));
    }

    // Takes next into the queue: it either lengthens pending or causes pending to be written and
    // takes its place. A forced call never merges, which keeps the corners of run-outs and loops.
    // The block queued last is not written until another one follows.
    void EmitBlock(bool force)
    {
        const bool merge = std::fabs(next.s - pending.s) <= noise && (next.s >= 0 || pending.s == 0);
        if (pending.g < 0) {
            pending = next;
            return;
        }
        if (merge && !force) {
            // The joined block keeps the power of its first sample, so a slow gradient can't
            // drift. With a noise limit of 20, powers of 500 and 515 become one move at 500, and
            // 525 starts a new one.
            next.s = pending.s;
            pending = next;
            return;
        }
        if (measuring) {
            auto note = [this](double x, double y) {
                lowX = std::min(lowX, x + offX);
                lowY = std::min(lowY, y + offY);
                highX = std::max(highX, x + offX);
                highY = std::max(highY, y + offY);
            };
            note(pending.x, pending.y);
            if (pending.g == 2 || pending.g == 3) {
                const double r = std::hypot(pending.i, pending.j);
                note(last.x + pending.i - r, last.y + pending.j - r);
                note(last.x + pending.i + r, last.y + pending.j + r);
            }
            // The queue has to move on just as it does when writing, because arc centres and
            // run-outs are worked out from last.
            last = pending;
            pending = next;
            return;
        }
        // The beam must be off before the move that doesn't burn, so M5 gets a line ahead of it.
        if (offByM5 && pending.s == 0 && beamOn) {
            out.Line("M5");
            beamOn = false;
        }
        if (offByM5 && pending.s != 0 && !beamOn) {
            // The beam on again before the move that burns.
            line.assign("M3");
            Word('S', pending.s + minS, 1);
            out.Line(line);
            beamOn = true;
            sOn = pending.s;
        }
        line.assign("G");
        line += static_cast<char>('0' + std::clamp(pending.g, 0, 9));
        // Coordinates, feed and power are modal and are written only when they change against the
        // block before.
        if (pending.x != last.x)
            Word('X', pending.x + offX, 4);
        if (pending.y != last.y)
            Word('Y', pending.y + offY, 4);
        if (pending.g == 2 || pending.g == 3) {
            if (m.centerAbs) {
                // Absolute centres: the arc starts at the block written last.
                Word('I', last.x + pending.i + offX, 4);
                Word('J', last.y + pending.j + offY, 4);
            } else {
                Word('I', pending.i, 4);
                Word('J', pending.j, 4);
            }
        }
        if (offByM5) {
            // The power is set by the M3 that switched the beam on and by
            // every change while it burns; off moves carry no S.
            if (pending.s != 0 && pending.s != sOn) {
                Word('S', pending.s + minS, 1);
                sOn = pending.s;
            }
        } else if (pending.s != last.s) {
            Word('S', pending.s + minS, 1);
        }
        if (pending.f != last.f)
            Word('F', pending.f, 1);
        out.Line(line);
        last = pending;
        pending = next;
    }

    const BmpImportSettings& s;
    const RasterMachine& m;
    Sink& out;
public:
    // Of the measured scan, in the program's coordinates.
    double lowX = HUGE_VAL, lowY = HUGE_VAL, highX = -HUGE_VAL, highY = -HUGE_VAL;

private:
    bool measuring = false;
    bool offByM5 = false; // MinS above 0: off is M5
    bool beamOn = false;  // with offByM5: an M3 was written since the last M5
    double sOn = 0;       // with offByM5: the power the beam burns at
    double runUp = 0, effRes = 0.3, sScale = 10, minS = 0, noise = 0, skip = 0, offX = 0, offY = 0;
    double power[256];
    long long samples = 0, lines = 0, cols = 0, rows = 0;
    RasterBlock next, pending, last;
    // Lines finished since the last burning sample: 0 within a line that burns, 1 on the line
    // after it, more when blank lines lie between.
    int lineChange = 2;
    std::string line;
};

bool Convert(const RgbImage& image, const BmpImportSettings& s, const RasterMachine& m, const wxString& inputName,
             Sink& sink, std::string& error, const std::function<void(int)>& progress, std::string* notice)
{
    if (!image.IsOk()) {
        error = "no image";
        return false;
    }
    const GreyImage grey = GreyBottomUp(image);
    RasterWriter w(s, m, sink);
    // Everything that can refuse the job is checked before the first line goes to the sink.
    if (!w.Plan(grey, error))
        return false;
    if (notice) {
        // Where the moves leave the travel: said, with how far, before the
        // program runs into a limit.
        notice->clear();
        Sink none;
        std::string discard;
        none.text = &discard;
        // Measuring uses up a writer's queue, so it gets one of its own, planned the same way; the
        // sink it is given receives nothing.
        RasterWriter probe(s, m, none);
        probe.Plan(grey, error);
        probe.Measure(grey);
        const double low[2] = {probe.lowX, probe.lowY}, high[2] = {probe.highX, probe.highY};
        std::string sides;
        for (int a = 0; a < 2; ++a) {
            const char axis = a == 0 ? 'X' : 'Y';
            auto side = [&sides](const wxString& text) {
                sides += (sides.empty() ? "" : "; ") + std::string(text.utf8_str());
            };
            // A picture without a burning sample makes no moves, so its limits stay infinite and
            // are passed over. The small tolerance ignores rounding at the edge of the travel. The
            // notice only informs; the program is still made.
            if (std::isfinite(low[a]) && low[a] < m.travelMin[a] - 1e-9)
                side(wxString::Format(wxGetTranslation("%c down to %s, %s mm below the travel"), axis,
                                      FormatFixed(low[a], 3, true), FormatFixed(m.travelMin[a] - low[a], 3, true)));
            if (std::isfinite(high[a]) && high[a] > m.travelMax[a] + 1e-9)
                side(wxString::Format(wxGetTranslation("%c up to %s, %s mm above the travel"), axis,
                                      FormatFixed(high[a], 3, true), FormatFixed(high[a] - m.travelMax[a], 3, true)));
        }
        if (!sides.empty())
            *notice = std::string(wxString::Format(wxGetTranslation("Image: the run-ups and turning loops around the "
                                                                    "picture leave the travel in the work offset: %s."),
                                                   wxString::FromUTF8(sides))
                                      .utf8_str());
    }
    sink.Line(std::string(wxString::Format(wxGetTranslation("(%s Bitmap Import Filter)"), Constants::AppName()).utf8_str()));
    sink.Line(std::string(wxString::Format(wxGetTranslation("(converted from: %s)"), inputName).utf8_str()));
    sink.Line("%");
    // G90 and G21 are needed by what follows, as the blocks hold absolute positions in
    // millimetres.
    sink.Line("G61 G21 G90 G49");
    // The beam starts off: at S0 where the set takes it, else it is
    // switched on at the first burning move.
    if (!(m.minS > 0))
        sink.Line("M3 S0.0");
    w.Run(grey, progress);
    sink.Line("M5");
    sink.Line("G28");
    sink.Line("M30");
    // Hands over the last part, which is still in the buffer; without it the end of the program
    // would be missing from the file. For a string it does nothing.
    sink.Flush();
    if (!sink.ok && sink.file)
        error = sink.file->Error();
    return sink.ok;
}

} // namespace

// The program is appended to out, which isn't cleared first.
bool BuildRasterProgram(const RgbImage& image, const BmpImportSettings& s, const RasterMachine& m,
                        const wxString& inputName, std::string& out, std::string& error,
                        const std::function<void(int)>& progress, std::string* notice)
{
    Sink sink;
    sink.text = &out;
    return Convert(image, s, m, inputName, sink, error, progress, notice);
}

bool WriteRasterProgram(const RgbImage& image, const BmpImportSettings& s, const RasterMachine& m,
                        const wxString& inputName, const std::string& outputPath, std::string& error,
                        const std::function<void(int)>& progress, std::string* notice)
{
    AtomicFile file;
    if (!file.Open(outputPath, true)) {
        error = ProgramNotWrittenText(outputPath, file.Error());
        return false;
    }
    Sink sink;
    sink.file = &file;
    if (!Convert(image, s, m, inputName, sink, error, progress, notice)) {
        // If the file reports an error, the message names the output path; otherwise the reason
        // Convert gave, such as a workpiece that is too small, is kept.
        if (!file.Error().empty())
            error = ProgramNotWrittenText(outputPath, file.Error());
        return false; // the temporary file goes with `file`
    }
    if (!file.Commit()) {
        error = ProgramNotWrittenText(outputPath, file.Error());
        return false;
    }
    return true;
}

// Gives the size of the job without scanning: Plan looks only at the image's width and height, so
// no pixels are filled in. Settings that Plan refuses give 0.
long long RasterSampleCount(const RgbImage& image, const BmpImportSettings& s, const RasterMachine& m)
{
    std::string out, error;
    Sink sink;
    sink.text = &out;
    GreyImage g;
    g.width = image.width;
    g.height = image.height;
    RasterWriter w(s, m, sink);
    return w.Plan(g, error) ? w.Count() : 0;
}
