/*
 * Converts between drive and display positions of each channel by means of measured points, with
 * separate curves for forward and backward travel. Build checks the points, lays a spline through
 * them and samples it into evenly spaced tables; the two conversions then only interpolate
 * linearly in these tables. A map that is not valid returns its input unchanged, and Load leaves a
 * map invalid, so Build has to follow before the correction has any effect. The free functions at
 * the end own one map per channel, switch them together and move them to and from the parameter
 * file.
 */
#include "realmachine/spindlemapping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "config/configfiles.h"
#include "config/logging.h"
#include "config/parafile.h"
#include "machine/axisconfig.h"
#include "machine/paraexport.h"
#include "motion/motionassert.h"
#include "motion/splineinterpol.h"

namespace {

// A point count beyond this in a file is taken as damaged: the map keeps
// the first ones and the rest is logged.
constexpr int kMaxPointsRead = 10000;

// The 0 at index 4 is a placeholder that AxisKey replaces by the channel digit: for channel 3,
// Axis0NumPoints becomes Axis3NumPoints.
const char* const kKeyEnableMapping = "Axis0EnableMapping";
const char* const kKeyEnableBacklash = "Axis0EnableBacklash";
const char* const kKeyNumPoints = "Axis0NumPoints";
const char* const kKeyDrivePos = "Axis0DrivePos";
const char* const kKeyDispPosForw = "Axis0DispPosForw";
const char* const kKeyDispPosBack = "Axis0DispPosBack";

// The key of channel n in a fixed buffer (at most 20 characters).
struct AxisKey {
    AxisKey(const char* tmpl, int n)
    {
        std::strncpy(text, tmpl, sizeof text - 1);
        // strncpy writes no terminator when the template fills the buffer, so the last byte is set
        // separately.
        text[sizeof text - 1] = 0;
        if (std::strlen(text) > 4)
            text[4] = static_cast<char>('0' + std::clamp(n, 0, 9));
    }
    char text[21] = {};
};

std::array<std::unique_ptr<SpindleMapping>, NumSpindleMappings>& Maps()
{
    // The maps are built on first use, and each sits in its own heap object, so references handed
    // out by GetSpindleMapping keep their target for the rest of the run.
    static std::array<std::unique_ptr<SpindleMapping>, NumSpindleMappings> maps = [] {
        std::array<std::unique_ptr<SpindleMapping>, NumSpindleMappings> a;
        for (auto& m : a)
            m = std::make_unique<SpindleMapping>();
        return a;
    }();
    return maps;
}

bool IsDigits(const wxString& s)
{
    // An empty string has to be refused here, or an indexed key without its number would be
    // accepted.
    if (s.empty())
        return false;
    for (wxUniChar c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

SpindleMapping::SpindleMapping() { Clear(); }

SpindleMapping::~SpindleMapping() = default;

void SpindleMapping::Clear()
{
    // Both switches go off as well, so a file that lacks their keys loads as switched off.
    m_mappingEnabled = false;
    m_backlashEnabled = false;
    m_valid = false;
    m_rangeStart = 0;
    m_rangeEnd = 1;
    m_minDeviation = 0;
    m_maxDeviation = 0;
    m_maxBacklash = 0;
    m_step = 0.001;
    m_drive.clear();
    m_forward.clear();
    m_backward.clear();
    m_pointCodes.clear();
    m_forwardTable.clear();
    m_backwardTable.clear();
    m_checkCode = 0;
    m_checkPosition = 0;
}

int SpindleMapping::AddPoint(const double p[3])
{
    // Keeps the points sorted by drive position. An equal position goes behind the existing one:
    // adding 10 to 0, 10, 20 gives index 2. Check later rejects such a pair, as its drive step is
    // 0.
    const auto it = std::upper_bound(m_drive.begin(), m_drive.end(), p[0]);
    // The index is taken before the first insert, which may move the storage and leave `it`
    // dangling. The same index is used for all four vectors, which must stay parallel.
    const auto i = it - m_drive.begin();
    m_drive.insert(it, p[0]);
    m_forward.insert(m_forward.begin() + i, p[1]);
    m_backward.insert(m_backward.begin() + i, p[2]);
    m_pointCodes.insert(m_pointCodes.begin() + i, 0);
    Invalidate();
    return static_cast<int>(i);
}

void SpindleMapping::GetPoint(int i, double p[3]) const
{
    if (i < 0 || i >= GetPointCount())
        return;
    p[0] = m_drive[i];
    p[1] = m_forward[i];
    p[2] = m_backward[i];
}

void SpindleMapping::SetPoint(int i, const double p[3])
{
    if (i < 0 || i >= GetPointCount())
        return;
    // The point stays at its index even if its new drive position breaks the order; Check then
    // reports it as not increasing.
    m_drive[i] = p[0];
    m_forward[i] = p[1];
    m_backward[i] = p[2];
    Invalidate();
}

void SpindleMapping::RemovePoint(int i)
{
    if (i < 0 || i >= GetPointCount())
        return;
    m_drive.erase(m_drive.begin() + i);
    m_forward.erase(m_forward.begin() + i);
    m_backward.erase(m_backward.begin() + i);
    m_pointCodes.erase(m_pointCodes.begin() + i);
    Invalidate();
}

int SpindleMapping::GetPointCode(int i) const
{
    return i >= 0 && i < GetPointCount() ? m_pointCodes[i] : 0;
}

void SpindleMapping::Fail(int point, int code)
{
    // A later failure overwrites an earlier one: each point keeps its last code, and the overall
    // code and position describe the last failure found.
    m_pointCodes[point] = code;
    m_checkCode = code;
    m_checkPosition = m_drive[point];
}

bool SpindleMapping::Check(double start, double end)
{
    std::fill(m_pointCodes.begin(), m_pointCodes.end(), 0);
    const int n = GetPointCount();
    if (n < 2 || !(start <= end)) {
        m_checkCode = CheckRange;
        return false;
    }
    m_checkCode = CheckOk;
    m_checkPosition = 0;
    // The tolerance is one percent of the range. For 0 to 500 it is 5: the display may differ from
    // the drive position by up to 5, and the backlash may lie between 0 and 5.
    const double e = (end - start) * 0.01;
    const bool bl = m_backlashEnabled;
    // Every rule is written as "not inside its bounds", so that a value
    // that is no number (a damaged file) fails it instead of passing.
    for (int i = 0; i < n; ++i) {
        const double d = m_drive[i], f = m_forward[i], b = m_backward[i];
        if (!(std::fabs(f - d) <= e) || (bl && !(std::fabs(b - d) <= e)))
            Fail(i, CheckDeviation);
        if (bl) {
            // The backward value may not lie below the forward one, so a negative difference fails
            // like one that is too large.
            const double lash = b - f;
            if (!(lash >= 0 && lash <= e))
                Fail(i, CheckBacklash);
        }
        if (i >= 1) {
            const double dd = d - m_drive[i - 1];
            const double df = f - m_forward[i - 1];
            const double db = b - m_backward[i - 1];
            // Tested before the slopes, because it also guarantees that dd is above 0 for the
            // divisions below.
            if (!(dd > 0 && df > 0 && (!bl || db > 0))) {
                Fail(i, CheckNotIncreasing);
            } else {
                // The display step may differ from the drive step by five percent: for a drive
                // step of 10, a display step of 10.4 passes (1.04) and 10.6 fails (1.06).
                const double sf = df / dd, sb = db / dd;
                if (!(sf >= 0.95 && sf <= 1.05) || (bl && !(sb >= 0.95 && sb <= 1.05)))
                    Fail(i, CheckSlope);
            }
        }
    }
    // The outer points must lie within a tenth of the range from its ends, so for 0 to 500 the
    // first one between -50 and 50. As these tests run last, their code replaces an earlier one of
    // the same point.
    if (!(std::fabs(m_drive[0] - start) <= 10 * e))
        Fail(0, CheckRange);
    if (!(std::fabs(m_drive[n - 1] - end) <= 10 * e))
        Fail(n - 1, CheckRange);
    return m_checkCode == CheckOk;
}

bool SpindleMapping::Build(double start, double end)
{
    // After a failed check the old range and tables remain, but the conversions do not use them
    // while m_valid is false.
    m_valid = Check(start, end);
    if (!m_valid)
        return false;
    m_rangeStart = start;
    m_rangeEnd = end;
    m_minDeviation = m_maxDeviation = m_maxBacklash = 0;
    // TableSize entries span one interval fewer, so the last entry falls on `end`.
    m_step = (end - start) / (TableSize - 1);

    // Deviation is display minus drive. Both extremes start at 0, so deviations between 0.02 and
    // 0.05 are recorded as 0 and 0.05.
    auto track = [this](double y, double x) {
        m_minDeviation = std::min(m_minDeviation, y - x);
        m_maxDeviation = std::max(m_maxDeviation, y - x);
    };
    SplineInterpol forward;
    if (!forward.SetPoints(m_drive, m_forward, true)) {
        m_checkCode = CheckNotIncreasing;
        m_valid = false;
        return false;
    }
    m_forwardTable.assign(TableSize, 0.0);
    for (int k = 0; k < TableSize; ++k) {
        const double x = start + k * m_step;
        const double y = forward.Evaluate(x);
        m_forwardTable[k] = y;
        track(y, x);
        // The points have passed Check, but the curve between them must rise as well:
        // DisplayToDrive searches the table by bisection and divides by the difference of
        // neighbours. The loop runs on, so the position kept is that of the last failure.
        if (k >= 1 && y <= m_forwardTable[k - 1]) {
            m_checkCode = CheckNotIncreasing;
            m_checkPosition = x;
            m_valid = false;
        }
    }
    if (m_backlashEnabled) {
        SplineInterpol backward;
        if (!backward.SetPoints(m_drive, m_backward, true)) {
            m_checkCode = CheckNotIncreasing;
            m_valid = false;
            return false;
        }
        m_backwardTable.assign(TableSize, 0.0);
        for (int k = 0; k < TableSize; ++k) {
            const double x = start + k * m_step;
            const double y = backward.Evaluate(x);
            m_backwardTable[k] = y;
            track(y, x);
            // Compared entry by entry with the forward table, which therefore has to be filled
            // first. The curves may not cross between the points either.
            const double lash = y - m_forwardTable[k];
            m_maxBacklash = std::max(m_maxBacklash, lash);
            if (lash < 0) {
                m_checkCode = CheckBacklash;
                m_checkPosition = x;
                m_valid = false;
            }
        }
    } else {
        // With the switch off at build time both directions share one curve, so the `forward`
        // argument makes no difference and the maximum backlash stays 0.
        m_backwardTable = m_forwardTable;
    }
    return m_valid;
}

double SpindleMapping::DriveToDisplay(double drive, bool forward) const
{
    // A value that is not finite is returned as it is; converting it to a table index below would
    // be undefined.
    if (!m_valid || !std::isfinite(drive))
        return drive;
    const std::vector<double>& t = forward ? m_forwardTable : m_backwardTable;
    constexpr int last = TableSize - 1;
    // Outside the range the line through the outermost two entries is continued, so the correction
    // has no jump at the ends.
    if (drive < m_rangeStart)
        return t[0] + (t[1] - t[0]) * (drive - m_rangeStart) / m_step;
    // The last interval is computed from its upper end together with everything beyond it, so the
    // lookup below never needs an entry past the table.
    if (drive >= m_rangeEnd - m_step)
        return t[last] + (t[last] - t[last - 1]) * (drive - m_rangeEnd) / m_step;
    // The whole part of r selects the interval and the rest is the share within it: with start 0
    // and step 0.5, a drive position of 1.2 gives r = 2.4, thus entry 2 plus 0.4 of the way to
    // entry 3.
    const double r = (drive - m_rangeStart) / m_step;
    const int k = std::clamp(static_cast<int>(r), 0, last - 1);
    return t[k] + (t[k + 1] - t[k]) * (r - k);
}

double SpindleMapping::DisplayToDrive(double display, bool forward) const
{
    if (!m_valid || !std::isfinite(display))
        return display;
    const std::vector<double>& t = forward ? m_forwardTable : m_backwardTable;
    const auto it = std::upper_bound(t.begin(), t.end(), display);
    // Picks the interval whose lower entry is the last one not above `display`; the clamp makes
    // values outside the table extend the first or last interval. Example: entries 0, 1.1, 2.0
    // with step 1 and start 0 turn 1.55 into k = 1, f = 0.5 and a drive position of 1.5.
    const int k = std::clamp(static_cast<int>(it - t.begin()) - 1, 0, TableSize - 2);
    const double f = (display - t[k]) / (t[k + 1] - t[k]);
    return (k + f) * m_step + m_rangeStart;
}

void SpindleMapping::Load(int n, ParaFile& file)
{
    Clear();
    bool b = false;
    if (file.ReadBool(AxisKey(kKeyEnableMapping, n).text, &b))
        m_mappingEnabled = b;
    if (file.ReadBool(AxisKey(kKeyEnableBacklash, n).text, &b))
        m_backlashEnabled = b;
    int count = 0;
    file.ReadInt(AxisKey(kKeyNumPoints, n).text, &count);
    if (count < 0 || count > kMaxPointsRead) {
        LogMessage(LOG_ALWAYS | 2, "SpindleMapping %d: point count %d refused, %d read", n, count,
                   std::clamp(count, 0, kMaxPointsRead));
        count = std::clamp(count, 0, kMaxPointsRead);
    }
    const AxisKey drive(kKeyDrivePos, n), forw(kKeyDispPosForw, n), back(kKeyDispPosBack, n);
    for (int i = 0; i < count; ++i) {
        // One value read after the other: a missing key repeats the value
        // read before it in the same point.
        double v = 0;
        double p[3];
        file.ReadIndexedDouble(drive.text, i, &v);
        p[0] = v;
        file.ReadIndexedDouble(forw.text, i, &v);
        p[1] = v;
        file.ReadIndexedDouble(back.text, i, &v);
        p[2] = v;
        // AddPoint sorts, so the points may stand in any order in the file.
        AddPoint(p);
    }
    m_valid = false;
}

void SpindleMapping::Save(int n, ParaFile& file) const
{
    // Only the switches and the measured points are written; the tables follow from them through
    // Build.
    file.WriteBool(AxisKey(kKeyEnableMapping, n).text, m_mappingEnabled);
    file.WriteBool(AxisKey(kKeyEnableBacklash, n).text, m_backlashEnabled);
    file.WriteInt(AxisKey(kKeyNumPoints, n).text, GetPointCount());
    const AxisKey drive(kKeyDrivePos, n), forw(kKeyDispPosForw, n), back(kKeyDispPosBack, n);
    for (int i = 0; i < GetPointCount(); ++i) {
        file.WriteIndexedDouble(drive.text, i, m_drive[i]);
        file.WriteIndexedDouble(forw.text, i, m_forward[i]);
        file.WriteIndexedDouble(back.text, i, m_backward[i]);
    }
}

// --- the nine maps --------------------------------------------------------------

SpindleMapping& GetSpindleMapping(int n)
{
    // A bad index is reported and answered with map 0, since a reference has to be returned.
    if (!QV_CHECK_MSG(n >= 0 && n < NumSpindleMappings, "spindle mapping index out of range"))
        n = 0;
    return *Maps()[n];
}

wxString MakeAxisKey(const char* keyTemplate, int n) { return wxString(AxisKey(keyTemplate, n).text); }

bool IsSpindleMappingKey(const wxString& key)
{
    // The minimum length covers the prefix, the digit and at least one more character, so that
    // key[4] exists.
    if (key.length() < 6 || !key.StartsWith("Axis") || key[4] < '0' || key[4] > '9')
        return false;
    const wxString rest = key.Mid(5);
    if (rest == "EnableMapping" || rest == "EnableBacklash" || rest == "NumPoints")
        return true;
    // The text after the underscore must be a plain number: Axis3DrivePos_12 is a key,
    // Axis3DrivePos_ and Axis3DrivePos_1a are not.
    for (const char* indexed : {"DrivePos_", "DispPosForw_", "DispPosBack_"}) {
        wxString tail;
        if (rest.StartsWith(indexed, &tail))
            return IsDigits(tail);
    }
    return false;
}

bool IsSpindleMappingEnabled()
{
    const AxisConfig& ac = GetAxisConfig();
    for (int c = 0; c < NumSpindleMappings; ++c)
        if (ac.IsChannelActive(c) && Maps()[c]->IsMappingEnabled())
            return true;
    return false;
}

void EnableSpindleMapping(bool on)
{
    const AxisConfig& ac = GetAxisConfig();
    for (int c = 0; c < NumSpindleMappings; ++c) {
        SpindleMapping& m = *Maps()[c];
        // Switching on reaches only active channels with a valid map; the call switches the others
        // off, even if they were on before.
        m.SetMappingEnabled(ac.IsChannelActive(c) && on && m.IsValid());
    }
}

bool IsBacklashCompEnabled()
{
    const AxisConfig& ac = GetAxisConfig();
    for (int c = 0; c < NumSpindleMappings; ++c)
        if (ac.IsChannelActive(c) && Maps()[c]->IsBacklashEnabled())
            return true;
    return false;
}

void EnableBacklashComp(bool on)
{
    const AxisConfig& ac = GetAxisConfig();
    for (int c = 0; c < NumSpindleMappings; ++c) {
        SpindleMapping& m = *Maps()[c];
        m.SetBacklashEnabled(ac.IsChannelActive(c) && on && m.IsValid());
    }
}

double GetMaxBacklash()
{
    double b = 0;
    // Takes the maximum over the maps without asking for active channels or switches, unlike
    // GetAxisBacklash, which gives 0 for a map that is invalid or switched off.
    for (const auto& m : Maps())
        b = std::max(b, m->GetMaxBacklash());
    return b;
}

double GetAxisBacklash(int n)
{
    if (n < 0 || n >= NumSpindleMappings)
        return 0;
    const SpindleMapping& m = *Maps()[n];
    return m.IsValid() && m.IsBacklashEnabled() ? m.GetMaxBacklash() : 0;
}

void LoadSpindleMappings(ParaFile& file)
{
    RegisterPitchParaSection();
    // The lock is held until the return, so all the maps are read under one lock.
    auto lock = file.Lock();
    for (int n = 0; n < NumSpindleMappings; ++n)
        Maps()[n]->Load(n, file);
}

void SaveSpindleMappings(ParaFile& file)
{
    RegisterPitchParaSection();
    auto lock = file.Lock();
    // Old keys are removed first because writing replaces only keys that occur again: a map cut
    // from 20 points to 12 would otherwise keep its indices 12 to 19 in the file.
    if (file.GetMode() == ParaFile::FindReplace) {
        // Only the lead-screw keys go: the surface map shares the file.
        for (size_t i = file.GetLineCount(); i-- > 0;) {
            // The lines are visited from the last to the first, so a removal does not shift those
            // still to come.
            const wxString line = file.GetLine(i);
            if (IsSpindleMappingKey(line.BeforeFirst('=')))
                file.RemoveLine(i);
        }
    }
    for (int n = 0; n < NumSpindleMappings; ++n)
        Maps()[n]->Save(n, file);
}

void RegisterPitchParaSection()
{
    static std::once_flag once;
    // Loading and saving both call this function, also from within the handlers registered here;
    // once the section is registered, such a call does nothing.
    std::call_once(once, [] {
        RegisterParaSection(PARA_PITCH, {[](ParaFile& exportFile, int) { SaveSpindleMappings(exportFile); },
                                         [](ParaFile& importFile, int) {
                                             // An import fills the maps and then stores them in
                                             // the machine's own mapping file at once, so they
                                             // outlast the session. Like after any load, the maps
                                             // need Build before they correct positions.
                                             LoadSpindleMappings(importFile);
                                             SaveSpindleMappings(SpindleMappingFile);
                                             SpindleMappingFile.Write();
                                             return 0;
                                         }});
    });
}
