// The moves G0..G3: lines and arcs into the target stage, with the soft
// limits and the protected zone, the turns and pen moves of a tangential
// knife, and the arcs of drum engraving sent as short lines.
#include <algorithm>
#include <cmath>

#include "config/logging.h"
#include "interp/gcodeparser.h"
#include "interp/numconv.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/frontend.h"
#include "motion/machinestate.h"
#include "motion/trajectorylimits.h"
#include "config/transformation.h"

namespace {

constexpr int kLogMove = LOG_TRAJECTORY | 6;  // 0x806
constexpr int kLogKnife = LOG_TRAJECTORY | 3; // 0x803
constexpr int kAxisC = 5;
constexpr double kPi = 3.14159265358979323846;

double DirectionOf(double dx, double dy)
{
    double angle = 0, radius = 0;
    CartesianToPolar(dx, dy, &angle, &radius);
    return angle;
}

// XYZ of a position, the other axes 0.
AxisVector XyzOnly(const AxisVector& p)
{
    AxisVector v;
    for (int i = 0; i < 3; ++i)
        v[i] = p[i];
    return v;
}

} // namespace

void GCodeParser::ExecuteG0()
{
    const bool knife = IsTangentialTool();
    if (!knife) {
        CheckRadiusCompOff(false);
    } else if (!m_inToolMacro) {
        SendWord('R', GetWordValue('Z'));  // the knife's travel height
        if (m_parserState->TestModeBit(MODE_PEN_DOWN)) {
            // The pen macro leaves the interpreter where the machine stands;
            // the rapid keeps its own target.  Z stays where the pen went
            // unless the knife's Z follows the program and the block names
            // a Z (the rapid does not take the knife back down).
            const AxisVector kept = m_blockTarget;
            if (GetGeneralParams().TangentialMode)
                m_penDepth = m_lastPos[2];  // the depth the knife comes back to
            ExecuteMCode(15);
            for (int i = 0; i < NumAxes; ++i)
                if (i != 2 || (GetGeneralParams().TangentialMode && IsLetterSet('Z')))
                    m_blockTarget[i] = kept[i];
            m_parserState->SetPosition(m_blockTarget);
            // After a travel the next cut turns the knife above the material
            // and lowers it with the pen macro before it cuts (a lift in Z
            // alone, as the macros' retracts, leaves the pen to the program).
            if (VectorLength2D(kept[0] - m_lastPos[0], kept[1] - m_lastPos[1]) > PositionTolerance())
                m_penUp = true;
        }
    }
    if (HasAxisWord())
        AddLine(-1);
}

void GCodeParser::ExecuteG1()
{
    // With the pen up the block's Z is the cutting depth; so it is, in 2D,
    // for a block that names a Z while the knife waits to go down (after a
    // rapid lifted it, say).
    const bool owed = m_penUp && IsLetterSet('Z') && !GetGeneralParams().TangentialMode;
    if (IsTangentialTool() && (!m_penUp || owed) && !m_inToolMacro && !m_parserState->TestModeBit(MODE_PEN_DOWN)) {
        m_penDepth = m_blockTarget[2];  // the cutting depth
        const double dx = m_blockTarget[0] - m_lastPos[0];
        const double dy = m_blockTarget[1] - m_lastPos[1];
        const double tol = PositionTolerance();
        const bool travel = std::fabs(dx) > tol || std::fabs(dy) > tol;
        if (travel && !owed) {
            InsertCTurn(DirectionOf(dx, dy), true);
            m_parserState->SetModalFlag(MODE_PEN_DOWN, true);
        } else if (!travel) {
            // A plunge without travel waits for the next move in XY.
            m_penFeed = GetWordValue('F');  // this block's feed, the plunge's
            LogMessage(kLogKnife, "ExecuteG defered Pen down");
            m_penUp = true;
            m_blockTarget[2] = m_lastPos[2];
            return;
        }
        // A move with a pen-down owed: AddLine turns the knife and lowers
        // it to that depth.
    }
    if (HasAxisWord())
        AddLine(GetWordValue('F') / 60);
}

void GCodeParser::AddLine(double feed)
{
    const GeneralParams& gp = GetGeneralParams();
    const bool rapid = feed == -1;
    // A rapid move has no feed of its own.
    if (!rapid && !(feed >= GetMachineParams().MinFeed))
        RaiseError(ERR_FEED_ZERO);
    if (IsLetterSet('I') || IsLetterSet('J') || IsLetterSet('K'))
        RaiseError(ERR_G0G1_IJK);
    const bool until = IsKeywordSet(KW_UNTIL);
    Condition* stop = until ? &m_condition : nullptr;
    const bool keepC = rapid ? m_gCode == 28 : IsLetterSet('C');

    if (!rapid && !until && IsTangentialTool() && !m_inToolMacro) {
        const AxisVector kept = m_blockTarget;
        bool moved = false;
        if (!IsLetterSet('C')) {
            const double dx = kept[0] - m_lastPos[0];
            const double dy = kept[1] - m_lastPos[1];
            if (VectorLength2D(dx, dy) > PositionTolerance()) {
                m_blockTarget = m_lastPos;
                m_blockTarget[kAxisC] = kept[kAxisC];
                InsertCTurn(DirectionOf(dx, dy), m_penUp);
                moved = true;
            }
        }
        if (m_penUp) {
            if (!moved) {
                const double c = m_blockTarget[kAxisC];
                m_blockTarget = m_lastPos;
                m_blockTarget[kAxisC] = c;
            }
            ExecuteM14();
            moved = true;
        }
        if (moved) {
            m_blockTarget[0] = kept[0];
            m_blockTarget[1] = kept[1];
            // A block without Z cuts where the pen went down.
            if (gp.TangentialMode && IsLetterSet('Z'))
                m_blockTarget[2] = kept[2];
        }
    }

    const int flags = CheckLineSoftLimits(*m_parserState, true, m_lastPos, m_blockTarget, !m_inToolMacro);
    if (flags) {
        if (!until || (flags & LIMIT_KEEPOUT)) {
            ReportRangeError(flags);
        } else {
            // A probing move ends at the limit it runs towards.
            const Transformation* t = m_parserState->GetActiveTransformation();
            const AxisVector start = t->ToMachine(m_lastPos);
            const AxisVector d = t->ToMachine(m_blockTarget) - start;
            double backward = 0, forward = 0;
            GetTravelRange(*m_parserState, start, d, backward, forward);
            m_blockTarget = t->ToWorkpiece(start + d * std::min(forward, 1.0));
        }
    }
    if (IsLogEnabled(kLogMove))
        LogMessage(kLogMove, "AddLine to X%1.3f Y%1.3f Z%1.3f C%1.3f rapid=%d", m_blockTarget[0], m_blockTarget[1],
                   m_blockTarget[2], m_blockTarget[kAxisC], rapid ? 1 : 0);
    m_target->AddLine(m_blockTarget, feed, rapid, stop, keepC);
    if (until) {
        SyncPosition();
        if (m_errorCode == ERR_LIMIT_SWITCH)
            ClearError();
    }
}

bool GCodeParser::InsertCTurn(double angle, bool force)
{
    const GeneralParams& gp = GetGeneralParams();
    const double oldC = m_blockTarget[kAxisC];
    double d = m_parserState->GetActiveTransformation()->MapAngle(angle) - oldC;
    if (std::isfinite(d)) {
        d = std::fmod(d, 360.0);
        if (d > 180)
            d -= 360;
        else if (d < -180)
            d += 360;
    } else {
        d = 0;
    }
    const double newC = oldC + d;
    LogMessage(kLogKnife, "InsertCTurn oldC=%f newC=%f force=%d", oldC, newC, force ? 1 : 0);
    bool turned = false;
    if (force || std::fabs(d) > gp.TanStopAngle) {
        turned = true;
        if (!force) {
            LogMessage(kLogKnife, "InsertCTurn %1.3f>tanStopAng", d);
            if (std::fabs(d) > gp.TanSkipAngle) {
                if (m_parserState->TestModeBit(MODE_PEN_DOWN))
                    m_penUp = true;
                if (m_penUp) {
                    LogMessage(kLogKnife, "InsertCTurn PenUp %1.3f>tanSkipAng", d);
                    if (gp.TangentialMode)
                        m_penDepth = m_lastPos[2];
                    ExecuteMCode(15);
                }
            }
        }
        AxisVector p = m_lastPos;
        p[kAxisC] = newC;
        LogMessage(kLogMove, "AddLine to X%1.3f Y%1.3f Z%1.3f C%1.3f rapid=1", p[0], p[1], p[2], p[kAxisC]);
        m_target->AddLine(p, -1, true, nullptr, true);
    }
    m_blockTarget[kAxisC] = newC;
    return turned;
}

void GCodeParser::AddArc(bool clockwise)
{
    const GeneralParams& gp = GetGeneralParams();
    const MachineParams& mp = GetMachineParams();
    // Without a drum axis (DrumAxis neither 0 nor 1) nothing is unrolled, as
    // for the linear words.
    const bool drum = mp.DrumEngraving && gp.DefaultRotDia > 0 && (mp.DrumAxis == 0 || mp.DrumAxis == 1);
    const double scale = drum ? gp.DefaultRotDia * kPi / 360.0 : 1.0;
    if (drum)
        ClearWordFlag(mp.DrumAxis == 0 ? 'A' : 'B');
    if (IsLetterSet('A') || IsLetterSet('B') || IsLetterSet('C'))
        RaiseError(ERR_ARC_ABC);
    if (IsLetterSet('U') || IsLetterSet('V') || IsLetterSet('W'))
        RaiseError(ERR_ARC_UVW);
    double feed = GetWordValue('F') / 60;
    if (!(feed >= mp.MinFeed))
        RaiseError(ERR_FEED_ZERO);

    if (m_resumeArc) {
        static const char kXyz[] = "XYZ";
        for (int i = 0; i < 3; ++i)
            if (!IsLetterSet(kXyz[i]))
                m_blockTarget[i] = m_lastPos[i];
        LogMessage(kLogMove, "AddArc resumeArc end=(%f,%f,%f)", m_blockTarget[0], m_blockTarget[1],
                   m_blockTarget[2]);
        LogMessage(kLogMove, "AddArc resumeArc start=(%f,%f,%f)", m_lastPos[0], m_lastPos[1], m_lastPos[2]);
    }

    AxisVector start = m_lastPos;
    AxisVector end = m_blockTarget;
    Point3 centre(0, 0, 0);
    const bool hasI = IsLetterSet('I'), hasJ = IsLetterSet('J'), hasK = IsLetterSet('K');
    const double I = GetWordValue('I'), J = GetWordValue('J'), K = GetWordValue('K');
    int n = 2;
    bool radiusForm = false;
    if (hasI && hasJ && hasK) {
        RaiseError(ERR_UNDEFINED_ARC);
    } else if (hasI && hasJ) {
        centre = Point3(I, J, 0);
        n = 2;
    } else if (hasI && hasK) {
        centre = Point3(I, 0, K);
        n = 1;
    } else if (hasJ && hasK) {
        centre = Point3(0, J, K);
        n = 0;
    } else if (hasI) {
        if (m_plane == 0) {
            centre = Point3(I, J, 0);
            n = 2;
        } else if (m_plane == 1) {
            centre = Point3(I, 0, K);
            n = 1;
        } else {
            RaiseError(ERR_UNDEFINED_ARC);
        }
    } else if (hasJ) {
        if (m_plane == 0) {
            centre = Point3(I, J, 0);
            n = 2;
        } else if (m_plane == 2) {
            centre = Point3(0, J, K);
            n = 0;
        } else {
            RaiseError(ERR_UNDEFINED_ARC);
        }
    } else if (hasK) {
        if (m_plane == 1) {
            centre = Point3(I, 0, K);
            n = 1;
        } else if (m_plane == 2) {
            centre = Point3(0, J, K);
            n = 0;
        } else {
            RaiseError(ERR_UNDEFINED_ARC);
        }
    } else if (IsLetterSet('R')) {
        radiusForm = true;
        n = m_plane == 0 ? 2 : (m_plane == 1 ? 1 : 0);
    } else {
        RaiseError(ERR_UNDEFINED_ARC);
    }
    const int a1 = (n + 1) % 3;
    const int a2 = (n + 2) % 3;

    if (drum) {
        // The surface of the drum is unrolled onto its linear axis.
        if (mp.DrumAxis == 0) {
            start[1] = start[3] * scale;
            end[1] = end[3] * scale;
        } else {
            start[0] = start[4] * scale;
            end[0] = end[4] * scale;
        }
    }

    if (radiusForm) {
        Point3 c;
        if (!CalcArcCentre(Point3(start[a1], start[a2], 0), Point3(end[a1], end[a2], 0), GetWordValue('R'),
                           clockwise, c))
            RaiseError(ERR_CIRCLE_RADIUS);
        centre[a1] = c.x;
        centre[a2] = c.y;
        centre[n] = start[n];
    } else if (gp.CenterAbs) {
        centre[n] = start[n];
    } else {
        centre = Point3(centre.x + start[0], centre.y + start[1], centre.z + start[2]);
    }

    Point3 c2(centre[a1], centre[a2], 0);
    const Point3 s2(start[a1], start[a2], 0);
    const Point3 e2(end[a1], end[a2], 0);
    if (!CheckRadiusOk(s2, c2, e2))
        RaiseError(ERR_RADIUS_DIFFERS);
    centre[a1] = c2.x;
    centre[a2] = c2.y;
    const ArcAngles ang = CalcArcAngles(s2, c2, e2, clockwise);

    if (drum) {
        AddDrumArc(start, end, centre, n, clockwise, feed, ang.radius, ang.startAngle, ang.endAngle, ang.sweep,
                   scale);
        return;
    }

    const int flags = CheckArcSoftLimits(*m_parserState, Point3(start), centre, Point3(end), clockwise, n,
                                         ang.radius, ang.startAngle, ang.endAngle, ang.sweep);
    if (flags && !((flags & LIMIT_KEEPOUT) && m_inToolMacro))
        ReportRangeError(flags);

    const bool knife = IsTangentialTool() && !m_inToolMacro;
    if (knife) {
        if (n != 2)
            RaiseError(ERR_TANGENTIAL_NOT_XY);
        // The turn at the start is a move of its own.
        const double savedG = m_parserState->GetAxisVar('G');
        const int modal = m_gCode;
        m_parserState->SetAxisVar('G', 1);
        const AxisVector arcEnd = m_blockTarget;
        m_blockTarget = m_resumeArc ? m_endPos : m_lastPos;
        m_blockTarget[kAxisC] = arcEnd[kAxisC];
        InsertCTurn(DirectionOf(ang.startTangent.x, ang.startTangent.y), m_penUp);
        if (m_penUp)
            ExecuteM14();
        m_blockTarget[0] = arcEnd[0];
        m_blockTarget[1] = arcEnd[1];
        if (gp.TangentialMode)
            m_blockTarget[2] = arcEnd[2];
        m_parserState->SetPosition(m_blockTarget);
        SendWord('G', savedG);
        m_gCode = modal;
    }
    if (IsLogEnabled(kLogMove))
        LogMessage(kLogMove, "AddArc to X%1.3f Y%1.3f Z%1.3f", m_blockTarget[0], m_blockTarget[1],
                   m_blockTarget[2]);
    const double startC = m_blockTarget[kAxisC];
    m_target->SetArcStart(XyzOnly(start), clockwise);
    m_target->AddArc(m_blockTarget, centre, feed, n, clockwise);
    // The knife ends the arc in the turn it started it in.
    if (knife)
        m_blockTarget[kAxisC] = KnifeCOnArc(m_parserState->GetActiveTransformation(), startC, ang.startAngle,
                                            ang.endAngle, ang.endAngle > ang.startAngle ? 90.0 : -90.0);
}

void GCodeParser::AddDrumArc(const AxisVector& start, const AxisVector& end, const Point3& centre, int n,
                             bool clockwise, double feed, double radius, double startAngle, double endAngle,
                             double sweep, double scale)
{
    const MachineParams& mp = GetMachineParams();
    const GeneralParams& gp = GetGeneralParams();
    const int a1 = (n + 1) % 3;
    const int a2 = (n + 2) % 3;
    const double h = end[n] - start[n];
    const double arcLength = radius * sweep * kPi / 180.0;
    const double pathLength = std::sqrt(arcLength * arcLength + h * h);
    CheckCircularVelocity(m_parserState->GetActiveTransformation(), n, arcLength, h, radius, feed);
    // The angle travelled in 10 ms, within 0.1 degree .. 0.8 of the stop angle.
    double step = pathLength > 0 ? sweep * 0.01 * feed / pathLength : sweep;
    step = std::min(step, 0.8 * gp.MaxStopAngle);
    step = std::max(step, 0.1);
    const double f = sweep > 0 ? step / sweep : 1.0;
    const double dh = h * f;
    const double da = (endAngle - startAngle) * f;

    m_target->SetArcStart(XyzOnly(start), clockwise);
    const Transformation* t = m_parserState->GetActiveTransformation();
    double height = start[n];
    double angle = startAngle;
    double remaining = sweep;
    for (;;) {
        height += dh;
        angle += da;
        remaining -= std::fabs(da);
        AxisVector p;
        const bool last = !(remaining > 0) || !(std::fabs(da) > 0);
        if (last) {
            p = end;
        } else {
            p = m_blockTarget;
            double x = 0, y = 0;
            PolarToCartesian(angle, radius, &x, &y);
            p[a1] = centre[a1] + x;
            p[a2] = centre[a2] + y;
            p[n] = height;
        }
        // Rolled back onto the drum.
        if (mp.DrumAxis == 0) {
            p[3] = p[1] / scale;
            p[1] = m_lastPos[1];
        } else {
            p[4] = p[0] / scale;
            p[0] = m_lastPos[0];
        }
        if (InProtectedZone(Point3(t->ToMachine(p)), false))
            ReportRangeError(LIMIT_KEEPOUT);
        m_target->AddLine(p, feed, false, nullptr, false);
        if (last)
            break;
    }
}
