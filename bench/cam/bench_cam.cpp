// DXF import throughput: a generated drawing of 100,000 entities (chains of
// lines stored in shuffled order, circles, bulged polylines and points on 10
// layers) is read by the DXF filter and written as an NC program with
// approach ramps and 3 depth passes, on one thread; then the same with
// 200,000 entities.  Printed apart: the reading (with the joining of the
// contours as the entities come in), the joining's share of it and the
// writing.  Goal: 100k within 1.5 s, the reading and the joining of 200k
// within 2.1 times that of 100k.
//
//   bench_cam [entities]              one size only
//   bench_cam --dxf ENTITIES FILE     writes the drawing to FILE
//   bench_cam --import FILE           only the import of FILE (read, write)
//   bench_cam --read FILE             only the reading of FILE
//   bench_cam --join FILE             only the joining of FILE's entities
//
// The last four time the import as a whole process (two builds side by
// side on the same file).
//
// Before that: the raster writer on a noisy 3000 x 2000 pixel image over
// 300 x 200 mm at 0.1 mm lines (goal 4 M samples/s, peak memory within twice
// the image plus 50 MB), the HPGL recognition on the 100,000-entity DXF
// file, and both program filters on a 1,000,000-block program (goal 0.3 s
// each), and the Gerber import on a generated 2 MB copper layer (about
// 100,000 drawn track segments in nets, with flashed pads; goal: parsed
// within 0.3 s).
//
// The last line of the output is "raster_msamples_per_s=<value>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/init.h>

#include <sys/resource.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-copy"
#include <dl_creationadapter.h>
#include <dl_dxf.h>
#pragma GCC diagnostic pop

#include "bench/common/peakrss.h"
#include "cam/dxfparser.h"
#include "cam/gerber.h"
#include "cam/hpglparser.h"
#include "cam/importfilter.h"
#include "cam/rasterimport.h"

namespace fs = std::filesystem;

namespace {

std::string Num(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

// The drawing: a grid of cells of 20 mm; each cell holds one chain of 8
// lines, a circle, a bulged closed polyline or a point.
bool Generate(const std::string& path, long entities)
{
    std::mt19937 rng(42);
    std::vector<std::string> items;
    items.reserve(static_cast<size_t>(entities));
    long cell = 0;
    auto origin = [&](double& x, double& y) {
        x = (cell % 500) * 20.0;
        y = (cell / 500) * 20.0;
        ++cell;
    };
    auto layer = [&]() { return "L" + std::to_string(rng() % 10); };
    while (static_cast<long>(items.size()) < entities) {
        double x, y;
        origin(x, y);
        const int kind = static_cast<int>(rng() % 10);
        const std::string l = layer();
        if (kind < 6) {
            // A zigzag chain of 8 lines.
            for (int i = 0; i < 8 && static_cast<long>(items.size()) < entities; ++i) {
                const double x1 = x + i * 2, y1 = y + (i % 2) * 3, x2 = x + (i + 1) * 2, y2 = y + ((i + 1) % 2) * 3;
                const bool flip = rng() % 2;
                items.push_back("0\nLINE\n8\n" + l + "\n10\n" + Num(flip ? x2 : x1) + "\n20\n" + Num(flip ? y2 : y1) +
                                "\n30\n0\n11\n" + Num(flip ? x1 : x2) + "\n21\n" + Num(flip ? y1 : y2) + "\n31\n0\n");
            }
        } else if (kind < 8) {
            items.push_back("0\nCIRCLE\n8\n" + l + "\n10\n" + Num(x + 8) + "\n20\n" + Num(y + 8) + "\n30\n0\n40\n5\n");
        } else if (kind < 9) {
            items.push_back("0\nLWPOLYLINE\n8\n" + l + "\n90\n4\n70\n1\n10\n" + Num(x) + "\n20\n" + Num(y) +
                            "\n42\n0.4\n10\n" + Num(x + 12) + "\n20\n" + Num(y) + "\n10\n" + Num(x + 12) + "\n20\n" +
                            Num(y + 12) + "\n42\n-0.3\n10\n" + Num(x) + "\n20\n" + Num(y + 12) + "\n");
        } else {
            items.push_back("0\nPOINT\n8\n" + l + "\n10\n" + Num(x + 5) + "\n20\n" + Num(y + 5) + "\n30\n0\n");
        }
    }
    std::shuffle(items.begin(), items.end(), rng);
    std::ofstream f(path, std::ios::binary);
    f << "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n10\n";
    for (int i = 0; i < 10; ++i)
        f << "0\nLAYER\n2\nL" << i << "\n70\n0\n62\n7\n6\nCONTINUOUS\n";
    f << "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (const auto& s : items)
        f << s;
    f << "0\nENDSEC\n0\nEOF\n";
    return static_cast<bool>(f);
}

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The entities of a drawing as dxflib hands them over, in file order, so
// that the joining can be timed on its own: they are given to a fresh
// post-processor as the DXF filter gives them.
class EntityRecorder : public DL_CreationAdapter {
public:
    struct Entity {
        enum Kind { Layer, Point, Line, Arc, Circle, Polyline, Vertex } kind;
        std::string layer;
        int flags = 0; // polyline flags
        double d[6] = {};
    };
    std::vector<Entity> entities;

    void addLayer(const DL_LayerData& l) override { Add(Entity::Layer, l.name, {}); }
    void addPoint(const DL_PointData& p) override { Add(Entity::Point, Layer(), {p.x, p.y, p.z}); }
    void addLine(const DL_LineData& l) override { Add(Entity::Line, Layer(), {l.x1, l.y1, l.z1, l.x2, l.y2, l.z2}); }
    void addArc(const DL_ArcData& a) override
    {
        Add(Entity::Arc, Layer(), {a.cx, a.cy, a.cz, a.radius, a.angle1, a.angle2});
    }
    void addCircle(const DL_CircleData& c) override { Add(Entity::Circle, Layer(), {c.cx, c.cy, c.cz, c.radius}); }
    void addPolyline(const DL_PolylineData& p) override
    {
        Add(Entity::Polyline, Layer(), {});
        entities.back().flags = p.flags;
    }
    void addVertex(const DL_VertexData& v) override { Add(Entity::Vertex, "", {v.x, v.y, v.z, v.bulge}); }

    // Seconds of thread CPU time to hand the entities to `pp`.
    double Replay(PostProcessor& pp) const
    {
        const double c0 = ThreadCpuSeconds();
        for (const Entity& e : entities) {
            const double* d = e.d;
            switch (e.kind) {
            case Entity::Layer: pp.GetLayerIndex(e.layer); break;
            case Entity::Point: pp.AddPoint(DL_PointData(d[0], d[1], d[2]), e.layer, 0); break;
            case Entity::Line: pp.AddLine(DL_LineData(d[0], d[1], d[2], d[3], d[4], d[5]), e.layer); break;
            case Entity::Arc: pp.AddArc(DL_ArcData(d[0], d[1], d[2], d[3], d[4], d[5]), e.layer, false); break;
            case Entity::Circle: pp.AddCircle(DL_CircleData(d[0], d[1], d[2], d[3]), e.layer); break;
            case Entity::Polyline:
                pp.GCaddPolyline(DL_PolylineData(0, 0, 0, e.flags), e.layer, (e.flags & 1) != 0, 0);
                break;
            case Entity::Vertex: pp.AddVertex(DL_VertexData(d[0], d[1], d[2], d[3])); break;
            }
        }
        pp.PPclose();
        return ThreadCpuSeconds() - c0;
    }

private:
    std::string Layer() { return attributes.getLayer(); }
    void Add(Entity::Kind k, const std::string& layer, std::initializer_list<double> v)
    {
        Entity e;
        e.kind = k;
        e.layer = layer;
        std::copy(v.begin(), v.end(), e.d);
        entities.push_back(std::move(e));
    }
};

// The machining values of every layer: 3 depth passes with approach ramps,
// drilling by cycle.
void SetUp(PostProcessor& pp)
{
    pp.safeZ = 5;
    pp.millInfeed = 2;
    pp.rampAngle = 10;
    for (auto& l : pp.layers) {
        l.settings.depth = -6; // 3 passes of 2
        l.settings.xyFeed = 1500;
        l.settings.zFeed = 400;
        l.settings.tool = 3;
        l.settings.drillCycle = 81;
        l.settings.drillDepth = -6;
        l.settings.drillRetract = 1;
        l.settings.drillFeed = 300;
    }
}

size_t Segments(const PostProcessor& pp)
{
    size_t segments = 0;
    for (const auto& l : pp.layers)
        segments += l.segments.size();
    return segments;
}

// One import of the drawing as the import chain runs it (the DXF filter's
// reading, then the program writer), thread CPU seconds; -1 on failure.
// Prints the phases: "read" is the filter's reading with the joining of the
// contours as the entities come in, "join" the joining's share of it (the
// same entities handed to a fresh post-processor), "write" the program.
double ImportOnce(const std::string& dxf, bool phases)
{
    const double c0 = ThreadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    DXF_Parser parser(wxString::FromUTF8(dxf));
    if (parser.Convert() != 100)
        return -1;
    const double readCpu = ThreadCpuSeconds() - c0;
    PostProcessor& pp = parser.pp;
    SetUp(pp);
    const double w0 = ThreadCpuSeconds();
    if (!pp.WriteGCode(dxf, false, 0))
        return -1;
    const double writeCpu = ThreadCpuSeconds() - w0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = ThreadCpuSeconds() - c0;
    const size_t segments = Segments(pp);
    printf("dxf_mb=%.1f nc_mb=%.1f segments=%zu wall_s=%.3f cpu_s=%.3f read_cpu_s=%.3f write_cpu_s=%.3f",
           fs::file_size(dxf) / 1048576.0, fs::file_size(dxf + ".nc") / 1048576.0, segments, wall, cpu, readCpu,
           writeCpu);
    if (phases) {
        EntityRecorder rec;
        DL_Dxf reader;
        PostProcessor fresh;
        if (!reader.in(dxf, &rec))
            return -1;
        const double join = rec.Replay(fresh);
        if (Segments(fresh) != segments)
            return -1;
        // The segment view's "Optimize Segments" on the same drawing (not
        // part of the import figure).
        const double o0 = ThreadCpuSeconds();
        pp.OptimizeSegments();
        printf(" join_cpu_s=%.3f optimize_cpu_s=%.3f", join, ThreadCpuSeconds() - o0);
    }
    printf("\n");
    return cpu;
}

// Seconds of one import of a generated drawing; -1 on failure.
double RunOnce(const fs::path& dir, long entities)
{
    const std::string dxf = (dir / ("drawing" + std::to_string(entities) + ".dxf")).string();
    if (!Generate(dxf, entities))
        return -1;
    printf("entities=%ld ", entities);
    return ImportOnce(dxf, true);
}

double Seconds(const std::chrono::steady_clock::time_point& t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Samples per second of the raster writer, or -1.
double RasterRun(const fs::path& dir)
{
    const double before = qvbench::PeakRssMb();
    RgbImage img;
    img.width = 3000;
    img.height = 2000;
    img.rgb.resize(size_t(img.width) * size_t(img.height) * 3);
    std::mt19937 rng(7);
    for (size_t i = 0; i < img.rgb.size(); i += 3)
        img.rgb[i] = img.rgb[i + 1] = img.rgb[i + 2] = static_cast<uint8_t>(rng() & 0xFF);
    BmpImportSettings s;
    s.workpieceX = 300;
    s.workpieceY = 200;
    s.lineDist = 0.1;
    s.keepAspect = false;
    RasterMachine m;
    m.maxS = 1000;
    m.minWorkAccel = 1000;
    const long long samples = RasterSampleCount(img, s, m);
    std::string error;
    const std::string out = (dir / "raster.nc").string();
    const auto t0 = std::chrono::steady_clock::now();
    if (!WriteRasterProgram(img, s, m, "noise.png", out, error)) {
        fprintf(stderr, "raster: %s\n", error.c_str());
        return -1;
    }
    const double t = Seconds(t0);
    const double imageMb = img.rgb.size() / 1048576.0;
    printf("raster_samples=%lld raster_s=%.3f raster_nc_mb=%.1f image_mb=%.1f raster_peak_growth_mb=%.1f "
           "raster_memory_goal_mb=%.1f\n",
           samples, t, fs::file_size(out) / 1048576.0, imageMb, qvbench::PeakRssMb() - before, 2 * imageMb + 50);
    fs::remove(out);
    return samples / t;
}

struct KeepF : ConstruCamDialog {
    bool Show(wxWindow*, ConstruCamChoice& c) override
    {
        c.replaceFeedMmPerS = true;
        c.constantSpeed = true;
        c.speedText = "12000";
        return true;
    }
};

// The HPGL recognition of a DXF file and both program filters.
bool FilterRuns(const fs::path& dir)
{
    const std::string dxf = (dir / "recognise.dxf").string();
    if (!Generate(dxf, 100000))
        return false;
    auto t0 = std::chrono::steady_clock::now();
    importhpgl hpgl(wxString::FromUTF8(dxf));
    const int score = hpgl.Analyse();
    const double analyse = Seconds(t0);

    std::string din = "(ConstruCAM-3D)\n(x)\n(Export \"WinPC-NC / PC-NC\")\n";
    std::string ncp = "IMF_PBL_V1.0\n";
    din.reserve(40000000);
    ncp.reserve(40000000);
    for (int i = 0; i < 1000000; ++i) {
        const std::string xy = " X" + std::to_string(i % 1000) + "." + std::to_string(i % 7) + " Y" +
                               std::to_string(i % 300) + ".25";
        din += "G1" + xy + " F25 S1000\n";
        ncp += "MOVEABS" + xy + "\n";
    }
    std::ofstream(dir / "big.din") << din;
    std::ofstream(dir / "list.ncp") << ncp;
    KeepF dialog;
    t0 = std::chrono::steady_clock::now();
    ImportDinIso f(wxString::FromUTF8((dir / "big.din").string()), &dialog);
    const bool dinOk = f.Detect() == 100 && f.Convert(nullptr);
    const double dinS = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    NCP_Filter n(wxString::FromUTF8((dir / "list.ncp").string()));
    const bool ncpOk = n.Detect() == 100 && n.Convert(nullptr);
    const double ncpS = Seconds(t0);
    printf("hpgl_analyse_dxf100k_s=%.3f hpgl_score=%d din_1m_blocks_s=%.3f ncp_1m_blocks_s=%.3f\n", analyse, score,
           dinS, ncpS);
    return score == 0 && dinOk && ncpOk;
}

// A copper layer as board tools write it: nets of track segments in steps
// of 45 degrees between flashed pads, until the file holds 2 MB.
double GerberRun(const fs::path& dir)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(5, 95), len(0.3, 3);
    std::uniform_int_distribution<int> dir8(0, 7), segs(5, 40);
    std::string g = "G04 generated copper layer*\n%FSLAX46Y46*%\n%MOMM*%\n%LPD*%\n"
                    "%ADD10C,0.250000*%\n%ADD11C,0.400000*%\n%ADD12R,1.500000X1.000000*%\n%ADD13C,1.600000*%\n";
    auto coord = [](double mm) { return std::to_string(static_cast<long long>(std::llround(mm * 1e6))); };
    long long draws = 0, flashes = 0;
    while (g.size() < 2 * 1024 * 1024) {
        double x = pos(rng), y = pos(rng) * 0.8;
        g += "D12*\nX" + coord(x) + "Y" + coord(y) + "D03*\n";
        ++flashes;
        g += (draws % 3 == 0 ? "D11*\n" : "D10*\n");
        g += "X" + coord(x) + "Y" + coord(y) + "D02*\n";
        const int n = segs(rng);
        for (int i = 0; i < n; ++i) {
            const double a = dir8(rng) * 0.785398163397448, l = len(rng);
            x = std::clamp(x + l * std::cos(a), 1.0, 99.0);
            y = std::clamp(y + l * std::sin(a), 1.0, 79.0);
            g += "X" + coord(x) + "Y" + coord(y) + "D01*\n";
            ++draws;
        }
        g += "D13*\nX" + coord(x) + "Y" + coord(y) + "D03*\n";
        ++flashes;
    }
    g += "M02*\n";
    const fs::path file = dir / "copper.gbr";
    std::ofstream(file, std::ios::binary) << g;
    const auto t0 = std::chrono::steady_clock::now();
    Gerber_RS274X imp(wxString::FromUTF8(file.string()));
    const bool ok = imp.Parse(wxString::FromUTF8(file.string()));
    const double t = Seconds(t0);
    printf("gerber_mb=%.2f gerber_draws=%lld gerber_flashes=%lld gerber_pads=%zu gerber_parse_s=%.3f "
           "gerber_goal_s=0.300\n",
           g.size() / 1048576.0, draws, flashes, imp.m_flashes.size(), t);
    return ok ? t : -1;
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    if (!init.IsOk())
        return 2;
    // The DXF import alone, for timing whole processes side by side.
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (mode == "--dxf" && argc == 4)
        return Generate(argv[3], std::atol(argv[2])) ? 0 : 1;
    if (mode == "--import" && argc == 3)
        return ImportOnce(argv[2], false) < 0;
    if (mode == "--read" && argc == 3) {
        DXF_Parser parser(wxString::FromUTF8(argv[2]));
        return parser.Convert() != 100;
    }
    if (mode == "--join" && argc == 3) {
        EntityRecorder rec;
        DL_Dxf reader;
        PostProcessor pp;
        if (!reader.in(argv[2], &rec))
            return 1;
        const double join = rec.Replay(pp);
        printf("segments=%zu join_cpu_s=%.3f\n", Segments(pp), join);
        return 0;
    }
    if (!mode.empty() && mode[0] == '-') {
        fprintf(stderr,
                "usage: bench_cam [entities] | --dxf ENTITIES FILE | --import FILE | --read FILE | --join FILE\n");
        return 2;
    }
    const fs::path dir = fs::temp_directory_path() / ("qvbench-cam-" + std::to_string(getpid()));
    fs::create_directories(dir);
    int rc = 0;
    const double raster = RasterRun(dir);
    if (raster < 0 || !FilterRuns(dir) || GerberRun(dir) < 0)
        rc = 1;
    if (argc >= 2) {
        rc = rc || RunOnce(dir, std::atol(argv[1])) < 0;
    } else {
        const double t100 = RunOnce(dir, 100000);
        const double t200 = RunOnce(dir, 200000);
        if (t100 < 0 || t200 < 0) {
            rc = 1;
        } else {
            printf("ratio_200k_to_100k=%.2f\n", t200 / t100);
            printf("dxf100k_to_nc_s=%.3f\n", t100);
        }
    }
    printf("raster_msamples_per_s=%.2f\n", raster / 1e6);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return rc;
}
