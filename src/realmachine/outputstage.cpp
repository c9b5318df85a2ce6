// The output stage: positions to counts through the knife and backlash
// filters and the lead-screw maps, and counts read back to positions.
#include "realmachine/outputstage.h"

#include <algorithm>
#include <cmath>

#include "config/logging.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"
#include "motion/trajectorylimits.h"
#include "realmachine/spindlemapping.h"

namespace {

constexpr int kLogPos = LOG_POSITION | 4;
constexpr int kLogReset = LOG_TRACE | 3;
constexpr int kKnifeCutter = 3;
constexpr int kCAxis = 5;

bool AllZero(const AxisSteps& s)
{
    for (int i = 0; i < NumAxes; ++i)
        if (s[i] != 0)
            return false;
    return true;
}

} // namespace

OutputStage::OutputStage(CountSink& sink, const MachineState& state) : m_sink(sink), m_state(state)
{
    // The scales are divisors further down, so they must not be zero even before InitAxisScales()
    // has run.
    for (double& s : m_axisScale)
        s = 1.0;
}

// Derives counts per position unit for each motor channel; the sign carries the direction of the
// motor. A Resolution of 100 gives 400, or -400 when inverted. The filters' turn length, backlash
// steps and lengths are computed from these scales, so this has to run before
// InitTangentialFilter() and InitBacklash().
void OutputStage::InitAxisScales()
{
    const AxisConfig& ac = GetAxisConfig();
    const MachineParams& mp = GetMachineParams();
    for (int c = 0; c < NumAxes; ++c) {
        const int a = ac.AxisOfChannel(c);
        if (a < 0) {
            m_axisScale[c] = 1.0;
            continue;
        }
        double s = 4.0 * mp.Axis[a].Resolution;
        // Written as a negated test so that a NaN is caught as well as zero and negative values.
        if (!(s > 0))
            s = 1.0; // an axis without resolution would divide by zero later
        const bool inverted = ac.IsSlaveChannel(c) ? mp.Axis[a].SlaveInverted : mp.Axis[a].DirInverted;
        m_axisScale[c] = inverted ? -s : s;
    }
}

// Fills in just the channels that drive an axis; the others keep the value the caller put into
// `counts`, which is why Output() starts from the last sent record. The alternative Z step comes
// before the axis compensation, and ReverseCompensation() undoes the two in the opposite order.
void OutputStage::ToMotorSteps(const AxisVector& pos, AxisSteps& counts, bool handwheel)
{
    AxisVector p = pos;
    if (handwheel)
        m_state.SwapAltZAxis(p);
    else
        m_state.ToAltZAxis(p);
    p = GetMachineParams().AxisCompensation.ToMachine(p);
    const AxisConfig& ac = GetAxisConfig();
    for (int c = 0; c < NumAxes; ++c) {
        const int a = ac.AxisOfChannel(c);
        if (a < 0)
            continue;
        // Kept per channel, before scaling, because ForwardCompensation() looks up the screw map
        // at this position.
        m_compPosB[c] = p[a];
        counts[c] = RoundToInt(p[a] * m_axisScale[c]);
    }
}

// Runs one position through conversion, knife filter and backlash or screw-map offset, then hands
// it to the sink. Normally a call sends at most one record. With mode 1 it goes on feeding zero
// steps and sending the results until the filters in use have settled, so that no delayed motion
// is left inside them.
void OutputStage::Output(const AxisVector& pos, int mode, double velocity, bool handwheel, const AxisSteps& lastSent)
{
    AxisSteps counts = lastSent;
    ToMotorSteps(pos, counts, handwheel);
    double vel = velocity;
    bool velChanged = false;
    const bool knife = m_tangOn && IsTangentialTool();

    auto sendDelayedVelocity = [&](const char* what) {
        if (velChanged && vel != 0) {
            LogMessage(kLogPos, "%s delayed SetVelocity = %f", what, vel);
            m_sink.SetDelayedVelocity(vel);
        }
    };
    // One step of the knife filter with zero input (drains it).
    auto drainKnife = [&]() {
        const AxisSteps out = m_tangFilter.DoFilter(AxisSteps(), 0.0);
        m_tangSteps += out;
        float f = 0;
        velChanged = m_tangFilter.GetScalarOutput(f);
        vel = f;
        LogMessage(LOG_POSITION | 6, "Tangential filter stop X%d Y%d Z%d C%d", m_tangSteps[0], m_tangSteps[1],
                   m_tangSteps[2], m_tangSteps[kCAxis]);
        counts = m_tangSteps;
    };

    if (m_tangOn) {
        // The knife filter works on differences: m_tangStepsB holds the last unfiltered counts,
        // m_tangSteps the sum of what came out. Both must advance on every call, otherwise the
        // next difference would contain motion already made.
        AxisSteps diff = counts - m_tangStepsB;
        if (m_tangAxis >= 0) {
            int32_t& dc = diff[m_tangAxis];
            // Takes the short way round for the knife angle. With 3600 counts per turn, going from
            // 1790 to -1790 gives -3580, which is below -1800 and becomes +20. Just one turn is
            // corrected, and m_tangSteps may therefore run beyond a single turn.
            if (dc > m_tangHalfTurn)
                dc -= m_tangTurn;
            else if (dc < -m_tangHalfTurn)
                dc += m_tangTurn;
        }
        m_tangStepsB = counts;
        if (!IsTangentialTool()) {
            // Without a tangential tool the steps bypass the filter but are still summed, so the
            // output stays continuous when the tool changes.
            m_tangSteps += diff;
        } else {
            AxisSteps out = m_tangFilter.DoFilter(diff, vel);
            float f = 0;
            velChanged = m_tangFilter.GetScalarOutput(f);
            vel = f;
            m_tangSteps += out;
            // At the start the delay lines may give nothing yet. Such an empty result is not sent;
            // in mode 1 zero steps are pushed in until the first motion emerges, or the call ends
            // if the filter settles without any.
            if (m_tangCount < m_tangParamB) {
                LogMessage(LOG_POSITION | 5, "Tangential filter start X%d Y%d Z%d C%d", out[0], out[1], out[2],
                           m_tangAxis >= 0 ? out[m_tangAxis] : 0);
                ++m_tangCount;
                if (AllZero(out)) {
                    sendDelayedVelocity("Tangential");
                    if (mode != 1)
                        return;
                    while (AllZero(out)) {
                        if (m_tangFilter.IsSettled())
                            return;
                        out = m_tangFilter.DoFilter(AxisSteps(), velocity);
                        m_tangSteps += out;
                    }
                }
            }
        }
        counts = m_tangSteps;
    }

    if (!m_backlashOn) {
        for (;;) {
            // The screw offset goes into a copy. It is an absolute offset for the position, so
            // adding it to `counts` itself would apply it again on each pass of the loop.
            AxisSteps record = counts;
            if (m_screwMapOn)
                record += ForwardCompensation(0);
            sendDelayedVelocity("Tangential");
            m_sink.SendPosition(record, mode);
            if (!(knife && mode == 1))
                return;
            if (m_tangFilter.IsSettled())
                break;
            drainKnife();
        }
        LogMessage(LOG_POSITION | 6, "Tangential filter settled!");
        return;
    }

    // Backlash: the direction of each logical axis is decided once, at the
    // axis, and shared by all its motor channels (a gantry's two motors).
    const int backlashMode = GetMachineParams().BacklashEna;
    const AxisConfig& ac = GetAxisConfig();
    int bits = m_backlashSigns;
    for (int a = 0; a < NumAxes; ++a) {
        const int master = ac.MasterChannel(a);
        if (master < 0)
            continue;
        // One count in position units, 0.0025 at a scale of 400. A smaller change leaves both the
        // direction and m_compPos alone, so rounding noise does not flip the sign, while a slow
        // creep adds up until it exceeds one count.
        const double one = 1.0 / std::fabs(m_axisScale[master]);
        const double d = pos[a] - m_compPos[a];
        int state = -1; // -1 unchanged, 0 positive, 1 negative
        if (d < -one)
            state = 1;
        else if (d > one)
            state = 0;
        else if (a == 2 && backlashMode == 2 && d >= 0)
            state = 0;
        if (state < 0)
            continue;
        m_compPos[a] = pos[a];
        for (int c = 0; c < NumAxes; ++c) {
            if (ac.AxisOfChannel(c) != a)
                continue;
            const int bit = 1 << c;
            // A set bit means negative travel. The bit is per channel, but each channel of an axis
            // gets the same decision.
            const int newBits = state ? (bits | bit) : (bits & ~bit);
            if (newBits != bits)
                LogMessage(kLogPos, "Backlash change axis=%d diff=%1.3f", a, d);
            bits = newBits;
        }
    }
    AxisSteps offsets;
    for (int c = 0; c < NumAxes; ++c)
        offsets[c] = ((bits >> c) & 1) ? -m_compSteps[c] : m_compSteps[c];
    if (bits != m_backlashSigns) {
        LogMessage(kLogPos, "Backlash new signs %x", bits);
        m_backlashSigns = bits;
        m_sink.BacklashSignsChanged(bits);
    }
    // The map's offset replaces the fixed backlash steps instead of adding to them; the direction
    // bits select which side of the map is used.
    if (m_screwMapOn)
        offsets = ForwardCompensation(bits);
    for (;;) {
        // The offset, not the position, is smoothed here, so a reversal is spread over several
        // cycles instead of jumping. The velocity passes through the same filter set and is
        // reported when it emerges.
        const AxisSteps out = m_backlashFilter.DoFilter(offsets, vel);
        LogMessage(kLogPos, "Backlash blPos = X%d Y%d Z%d", out[0], out[1], out[2]);
        float f = 0;
        if (m_backlashFilter.GetScalarOutput(f) && f != 0) {
            LogMessage(kLogPos, "Backlash delayed SetVelocity = %f", f);
            m_sink.SetDelayedVelocity(f);
        }
        m_sink.SendPosition(counts + out, mode);
        if (mode != 1)
            return;
        if (m_backlashFilter.IsSettled() && (!knife || m_tangFilter.IsSettled()))
            return;
        LogMessage(LOG_POSITION | 5, "Backlash filter P1=%1.3f P2=%1.3f P3=%1.3f P4=%1.3f", m_compPos[0], m_compPos[1],
                   m_compPos[2], m_compPos[3]);
        // While draining, the velocity input is zero unless the knife filter still delivers one:
        // drainKnife() overwrites `vel` and `counts`, so the order of these lines matters.
        vel = 0;
        if (knife)
            drainKnife();
    }
}

// Returns, in counts, how far the drive must be from the displayed position. It uses the positions
// stored by the last ToMotorSteps() call, and a clear bit in `signs` selects the forward side of
// the map.
AxisSteps OutputStage::ForwardCompensation(int signs) const
{
    AxisSteps result;
    if (!m_screwMapOn)
        return result;
    for (int c = 0; c < NumAxes; ++c) {
        const double v = m_compPosB[c];
        const double off = GetSpindleMapping(c).DisplayToDrive(v, ((signs >> c) & 1) == 0) - v;
        result[c] = RoundToInt(m_axisScale[c] * off);
    }
    if (IsLogEnabled(kLogPos))
        LogMessage(kLogPos, "Forward compensation offset X%f Y%f Z%f", result[0] / m_axisScale[0],
                   result[1] / m_axisScale[1], result[2] / m_axisScale[2]);
    return result;
}

// Turns counts read from the controller into workpiece positions. An axis without a master
// channel, or with one beyond `channels`, enters the transformations as 0. The travel direction
// comes from the machine state, not from m_backlashSigns.
void OutputStage::ReverseCompensation(const int32_t* counts, int channels, AxisVector* pos) const
{
    const AxisConfig& ac = GetAxisConfig();
    AxisVector p, raw;
    for (int i = 0; i < NumAxes; ++i) {
        const int c = ac.MasterChannel(i);
        double v = 0;
        if (c >= 0 && c < channels) {
            v = counts[c] / m_axisScale[c];
            raw[i] = v;
            const bool backward = m_state.GetBacklashSign(c);
            if (m_screwMapOn) {
                v = GetSpindleMapping(c).DriveToDisplay(v, !backward);
            } else if (m_backlashOn) {
                double b = m_compSteps[c];
                if (backward)
                    b = -b;
                // Removes the offset that Output() added. At scale 400 with 4 compensation steps,
                // a forward count of 4004 reads 10.01 and is corrected to 10.
                v -= b / m_axisScale[c];
            }
        }
        p[i] = v;
    }
    if ((m_screwMapOn || m_backlashOn) && IsLogEnabled(kLogPos))
        LogMessage(kLogPos, "Reverse compensation offset X%f Y%f Z%f", p[0] - raw[0], p[1] - raw[1], p[2] - raw[2]);
    p = GetMachineParams().AxisCompensation.ToWorkpiece(p);
    m_state.FromAltZAxis(p);
    *pos = p;
}

// Sets up the knife filter for a knife machine with a C channel and a usable turn length;
// otherwise m_tangOn stays false and Output() skips it.
void OutputStage::InitTangentialFilter(const AxisSteps& rawActual)
{
    m_tangFilter.Clear();
    m_tangOn = false;
    if (GetGeneralParams().MachineType != kKnifeCutter)
        return;
    const MachineParams& mp = GetMachineParams();
    m_tangAxis = GetAxisConfig().MasterChannel(kCAxis);
    if (m_tangAxis < 0)
        return;
    m_tangSteps = rawActual;
    m_tangTurn = std::abs(RoundToInt(m_axisScale[m_tangAxis] * 360));
    if (m_tangTurn == 0)
        return;
    m_tangHalfTurn = m_tangTurn / 2;
    // The filter starts from the controller's own count: the planner's C,
    // the count and the position read back are one number.
    m_tangStepsB = m_tangSteps;
    m_tangOn = true;

    int t1 = 0, t2 = 0;
    const AxisParams& c = mp.Axis[kCAxis];
    const double angle = GetGeneralParams().TanStopAngle;
    if (angle > 0 && c.MaxVelocity > 0 && c.WorkAcceler > 0)
        CalcFilterLengths(angle, c.MaxVelocity, c.WorkAcceler, Cycle, t1, t2);
    // Two moving averages in series lag by about half their summed length. The other active
    // channels and the velocity get a plain delay of that many cycles, so X and Y stay in step
    // with the smoothed C. Lengths of 20 and 10 give a delay of 15.
    m_tangParamB = (t1 + t2) / 2;
    LogMessage(kLogPos, "Tangential knife filter t1=%d t2=%d", t1, t2);
    const AxisConfig& ac = GetAxisConfig();
    for (int ch = 0; ch < NumAxes; ++ch) {
        if (ch == m_tangAxis) {
            if (t1 > 0)
                m_tangFilter.AddAxisFilter(ch, new MovingAvg(t1, true));
            if (t2 > 0)
                m_tangFilter.AddAxisFilter(ch, new MovingAvg(t2, true));
        } else if (ac.IsChannelActive(ch) && m_tangParamB > 0) {
            m_tangFilter.AddAxisFilter(ch, new RingBuffer(m_tangParamB, true));
        }
    }
    if (m_tangParamB > 0)
        m_tangFilter.AddScalarFilter(new RingBuffer(m_tangParamB, false));
    // Zero is the resting state here because the filter carries step differences; the absolute
    // count lives in m_tangSteps.
    m_tangFilter.Preset(AxisSteps());
}

bool OutputStage::InitCompensation()
{
    const MachineParams& mp = GetMachineParams();
    const AxisConfig& ac = GetAxisConfig();
    m_backlashFilter.Clear();
    m_compOffset = AxisVector();
    m_backlashOn = mp.BacklashEna != 0;
    m_screwMapOn = IsSpindleMappingEnabled();
    if (m_screwMapOn) {
        for (int c = 0; c < NumAxes; ++c) {
            const int a = ac.AxisOfChannel(c);
            SpindleMapping& map = GetSpindleMapping(c);
            // A map that fails to build is switched off, so the enabled state has to be read again
            // after the loop.
            if (a >= 0 && map.IsMappingEnabled())
                map.SetMappingEnabled(map.Build(mp.Axis[a].MinPosition, mp.Axis[a].MaxPosition));
        }
        m_screwMapOn = IsSpindleMappingEnabled();
    }
    LogMessage(LOG_POSITION | 3, "InitCompensation() SMap=%d Backlash=%d", m_screwMapOn ? 1 : 0,
               m_backlashOn ? 1 : 0);
    return m_backlashOn;
}

// Prepares the per-channel offsets and the smoothing filter. It relies on the scales and on
// InitCompensation(), which clears the filter and sets m_backlashOn.
void OutputStage::InitBacklash(const AxisVector& actualPosition)
{
    const MachineParams& mp = GetMachineParams();
    const AxisConfig& ac = GetAxisConfig();
    int t1 = 0, t2 = 0;
    for (int c = 0; c < NumAxes; ++c) {
        const int a = ac.AxisOfChannel(c);
        if (a < 0) {
            m_compSteps[c] = 0;
            continue;
        }
        double b;
        if (mp.BacklashEna == 3) {
            b = GetAxisBacklash(c);
            // Setting 3 adds no fixed steps; the value from GetAxisBacklash() still determines the
            // filter lengths and m_compOffset.
            m_compSteps[c] = 0;
        } else {
            // Half the backlash is applied to either side, so a reversal moves the full amount.
            // Backlash 0.02 at scale 400 gives 4 steps, and going from +4 to -4 shifts 8 counts,
            // which is 0.02.
            m_compSteps[c] = RoundToInt(m_axisScale[c] * mp.Axis[a].Backlash / 2);
            // Converted back from the rounded steps, so that the offset in position units matches
            // the counts exactly. The sign of an inverted scale cancels out.
            b = m_compSteps[c] / m_axisScale[c];
        }
        m_compOffset[a] = b;
        if (b != 0 && mp.Axis[a].MaxVelocity > 0 && mp.Axis[a].WorkAcceler > 0) {
            int c1 = 0, c2 = 0;
            CalcFilterLengths(std::fabs(b), mp.Axis[a].MaxVelocity, mp.Axis[a].WorkAcceler, Cycle, c1, c2);
            // The longest lengths are used for all channels, so their offsets change over the same
            // number of cycles.
            t1 = std::max(t1, c1);
            t2 = std::max(t2, c2);
        }
        // Starting lower by the offset makes a first output at the actual position count as
        // positive travel, provided the offset exceeds one count. This agrees with the cleared
        // direction bits.
        m_compPos[a] = actualPosition[a] - b;
    }
    LogMessage(kLogPos, "Backlash filter t1=%d t2=%d", t1, t2);
    if (t1 == 0 && t2 == 0) {
        m_backlashOn = false;
        return;
    }
    for (int c = 0; c < NumAxes; ++c) {
        if (!ac.IsChannelActive(c))
            continue;
        if (t1 > 0) {
            auto* f = new MovingAvg(t1, false);
            // Prefilled with the positive offset, the filter starts as if it had long been
            // applied, without a ramp at the first output.
            f->Fill(m_compSteps[c]);
            m_backlashFilter.AddAxisFilter(c, f);
        }
        if (t2 > 0) {
            auto* f = new MovingAvg(t2, false);
            f->Fill(m_compSteps[c]);
            m_backlashFilter.AddAxisFilter(c, f);
        }
    }
    // A sum of 1 would give a delay of length 0 after the integer division.
    if (t1 + t2 > 1) {
        auto* f = new RingBuffer((t1 + t2) / 2, false);
        f->Fill(0);
        m_backlashFilter.AddScalarFilter(f);
    }
    m_backlashSigns = 0;
}

// Drops steps still waiting in the knife filter and takes the given counts as both unfiltered and
// filtered position. The next difference in Output() is then measured from there.
void OutputStage::ResetTangential(const AxisSteps& rawActual)
{
    if (GetGeneralParams().MachineType != 3 || m_tangAxis < 0 || m_tangTurn == 0)
        return;
    m_tangFilter.Preset(AxisSteps());
    m_tangSteps = m_tangStepsB = rawActual;
    LogMessage(kLogReset, "ResetTangential: X%d Y%d Z%d C%d", m_tangSteps[0], m_tangSteps[1], m_tangSteps[2],
               m_tangSteps[m_tangAxis]);
}

// Converts a single axis position with the direction last decided in Output(). Unlike
// ToMotorSteps() it applies neither the alternative Z step nor the axis compensation. At scale 400
// and offset 0.25, position 10 gives 4100 forward and 3900 backward.
int OutputStage::PositionToSteps(int axis, int channel, double position) const
{
    const bool forward = ((m_backlashSigns >> channel) & 1) == 0;
    double p = position;
    if (m_screwMapOn)
        p = GetSpindleMapping(channel).DisplayToDrive(position, forward);
    else if (m_backlashOn)
        p = forward ? position + m_compOffset[axis] : position - m_compOffset[axis];
    // Saturating: a count beyond the int range is its nearest end.
    return RoundToInt(std::floor(m_axisScale[channel] * p));
}
