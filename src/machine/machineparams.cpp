#include "machine/machineparams.h"

#include "config/parafile.h"
#include "machine/generalparams.h"

#include <algorithm>

namespace {

// A key of the file and the field of S it holds: a double, a bool or an int.
template <class S>
struct FieldKey {
    const char* name;
    double S::*d = nullptr;
    bool S::*b = nullptr;
    int S::*i = nullptr;
};

template <class S>
constexpr FieldKey<S> Key(const char* name, double S::*d)
{
    return FieldKey<S>{name, d, nullptr, nullptr};
}
template <class S>
constexpr FieldKey<S> Key(const char* name, bool S::*b)
{
    return FieldKey<S>{name, nullptr, b, nullptr};
}
template <class S>
constexpr FieldKey<S> Key(const char* name, int S::*i)
{
    return FieldKey<S>{name, nullptr, nullptr, i};
}

// The per-axis keys and the single keys of one value each.
using AxisKey = FieldKey<AxisParams>;
using SingleKey = FieldKey<MachineParams>;
#define AK(n) Key(#n, &AxisParams::n)
#define MK(n) Key(#n, &MachineParams::n)

// The 21 per-axis keys in file order.
const AxisKey kAxisKeys[] = {
    AK(Resolution),   AK(MaxVelocity),   AK(RefVelocity),  AK(RefInching),  AK(StopAcceler),
    AK(WorkAcceler),  AK(MaxJumpVel),    AK(MinPosition),  AK(MaxPosition), AK(HomePosition),
    AK(RefOffset),    AK(SlaveOffset),   AK(RefTolerance), AK(Backlash),    AK(DisplayAxis),
    AK(HandwheelAxis), AK(DirInverted),  AK(SlaveInverted), AK(HomeSwitchMode), AK(HomeExclude),
    AK(SignalType),
};

// After the jog lists, in the order of both reading and writing.
const SingleKey kJogAndDrum[] = {
    MK(JogRapid),   MK(SafeZLevel), MK(RunFromRapid), MK(BacklashEna), MK(JogFastLin),
    MK(JogSlowLin), MK(JogFastRot), MK(JogSlowRot),   MK(DrumAxis),
};
const SingleKey kDrumFlags[] = {MK(DrumEngraving), MK(AutoDrumPos), MK(GantryHomeMode)};
const SingleKey kWheel[] = {
    MK(WheelLinSpeed1), MK(WheelLinSpeed1v), MK(WheelLinSpeed2), MK(WheelLinSpeed2v),
    MK(WheelRotSpeed1), MK(WheelRotSpeed1v), MK(WheelRotSpeed2), MK(WheelRotSpeed2v),
    MK(WheelLinStep1),  MK(WheelLinStep1v),  MK(WheelLinStep2),  MK(WheelLinStep2v),
    MK(WheelRotStep1),  MK(WheelRotStep1v),  MK(WheelRotStep2),  MK(WheelRotStep2v),
    MK(WheelVelMode),   MK(WheelPitch4Steps), MK(WheelFovrOnStart), MK(WheelEnaAlways),
    MK(WheelHideIo),    MK(WheelAccFactor),  MK(WheelFilterTime),
};
#undef AK
#undef MK

template <size_t N>
void ReadSingles(MachineParams& p, ParaFile& f, const SingleKey (&keys)[N])
{
    for (const SingleKey& k : keys) {
        if (k.d)
            f.ReadDouble(k.name, &(p.*k.d));
        else if (k.b)
            f.ReadBool(k.name, &(p.*k.b));
        else
            f.ReadInt(k.name, &(p.*k.i));
    }
}

template <size_t N>
void WriteSingles(const MachineParams& p, ParaFile& f, const SingleKey (&keys)[N])
{
    for (const SingleKey& k : keys) {
        if (k.d)
            f.WriteDouble(k.name, p.*k.d);
        else if (k.b)
            f.WriteBool(k.name, p.*k.b);
        else
            f.WriteInt(k.name, p.*k.i);
    }
}

// Homing sequences 0..5 (axis numbers 0 X .. 8 W).
const int kHomingOrder[6][9] = {
    {2, 8, 0, 1, 3, 4, 5, 6, 7}, // Z first, X next, then Y
    {2, 8, 1, 0, 3, 4, 5, 6, 7}, // Z first, Y next, then X
    {2, 8, 3, 4, 5, 0, 1, 6, 7}, // Z first, ABC before XY
    {0, 1, 3, 4, 5, 2, 6, 7, 8}, // X first, Z last
    {2, 8, 0, 1, 3, 4, 5, 6, 7}, // Z first, X+Y simultaneously
    {0, 2, 8, 1, 3, 4, 5, 6, 7}, // X first, Z next, then Y
};

} // namespace

MachineParams& GetMachineParams()
{
    static MachineParams params;
    return params;
}

MachineParams::MachineParams()
{
    BaseTransformation.SetTag(0);
    AxisCompensation.SetTag(-1);
    for (int k = 0; k < 6; ++k) {
        WorkTransformation[k] = Transformation();
        WorkTransformation[k].SetTag(k + 1);
    }
}

void MachineParams::ReadAxes(ParaFile& file)
{
    for (int n = 0; n < 9; ++n) {
        AxisParams& a = Axis[n];
        for (const AxisKey& k : kAxisKeys) {
            if (k.d)
                file.ReadIndexedDouble(k.name, n, &(a.*k.d));
            else if (k.b)
                file.ReadIndexedBool(k.name, n, &(a.*k.b));
            else
                file.ReadIndexedInt(k.name, n, &(a.*k.i));
        }
    }
    ClampAxes();

    file.ReadInt("DisplayPrecision", &DisplayPrecision);
    file.ReadInt("HomingOrder", &HomingOrder);
    file.ReadInt("AbsEncType", &AbsEncType);
    file.ReadInt("OrientXY", &OrientXY);
    file.ReadInt("AxisConfig", &AxisSetIndex);
    file.ReadInt("GantryConfig", &GantryConfig);
    for (int i = 0; i < 5; ++i) {
        file.ReadIndexedDouble("JogSpeed", i, &JogSpeed[i]);
        file.ReadIndexedDouble("JogStep", i, &JogStep[i]);
    }
    ReadSingles(*this, file, kJogAndDrum);
    file.ReadDouble("DrumPosX", &DrumPos.x);
    file.ReadDouble("DrumPosY", &DrumPos.y);
    file.ReadDouble("DrumPosZ", &DrumPos.z);
    ReadSingles(*this, file, kDrumFlags);
    ReadSingles(*this, file, kWheel);

    AxisCompensation.Load("G53", file);
    AxisCompensation.SetOffset(AxisVector());
}

void MachineParams::ClampAxes()
{
    for (AxisParams& a : Axis) {
        a.Resolution = std::max(a.Resolution, 1.0);
        a.MaxVelocity = std::max(a.MaxVelocity, 0.1);
        a.RefVelocity = std::max(a.RefVelocity, 0.01);
        if (a.MaxVelocity > a.WorkAcceler)
            a.WorkAcceler = a.MaxVelocity;
        if (a.WorkAcceler > a.StopAcceler)
            a.StopAcceler = a.WorkAcceler;
        if (a.MinPosition > a.MaxPosition)
            a.MaxPosition = a.MinPosition;
        if (a.HomePosition > a.MaxPosition)
            a.HomePosition = a.MaxPosition;
        if (a.MinPosition > a.HomePosition)
            a.HomePosition = a.MinPosition;
    }
    for (int i = 0; i < 5; ++i) {
        JogSpeed[i] = std::max(JogSpeed[i], 0.0);
        JogStep[i] = std::max(JogStep[i], 0.0);
    }
    if (JogSpeed[0] == 0)
        JogSpeed[0] = 100;
    if (JogStep[0] == 0)
        JogStep[0] = 1;
    if (WheelAccFactor == 0)
        WheelAccFactor = 50;

    MinFeed = 0.01;
    const bool knife = GetGeneralParams().MachineType == 3;
    double maxVel = 0;
    double maxRes = 1;
    for (int n = 0; n < 9; ++n) {
        if (!(knife && n == 5))
            maxVel = std::max(maxVel, Axis[n].MaxVelocity);
        maxRes = std::max(maxRes, Axis[n].Resolution);
    }
    MaxFeed = maxVel;
    PositionEpsilon = 0.5 / maxRes;
}

void MachineParams::WriteAxes(ParaFile& file)
{
    ClampAxes();
    for (int n = 0; n < 9; ++n) {
        const AxisParams& a = Axis[n];
        for (const AxisKey& k : kAxisKeys) {
            if (k.d)
                file.WriteIndexedDouble(k.name, n, a.*k.d);
            else if (k.b)
                file.WriteIndexedInt(k.name, n, (a.*k.b) ? 1 : 0);
            else
                file.WriteIndexedInt(k.name, n, a.*k.i);
        }
    }
    file.WriteInt("HomingOrder", HomingOrder);
    file.WriteInt("AbsEncType", AbsEncType);
    file.WriteInt("OrientXY", OrientXY);
    file.WriteInt("DisplayPrecision", DisplayPrecision);
    file.WriteInt("AxisConfig", AxisSetIndex);
    file.WriteInt("GantryConfig", GantryConfig);
    for (int i = 0; i < 5; ++i) {
        file.WriteIndexedDouble("JogSpeed", i, JogSpeed[i]);
        file.WriteIndexedDouble("JogStep", i, JogStep[i]);
    }
    WriteSingles(*this, file, kJogAndDrum);
    file.WriteDouble("DrumPosX", DrumPos.x);
    file.WriteDouble("DrumPosY", DrumPos.y);
    file.WriteDouble("DrumPosZ", DrumPos.z);
    WriteSingles(*this, file, kDrumFlags);
    WriteSingles(*this, file, kWheel);
    AxisCompensation.Save("G53", file);
}

int MachineParams::MapAxis(int step) const
{
    if (HomingOrder >= 0 && HomingOrder <= 5 && step >= 0 && step < 9)
        return kHomingOrder[HomingOrder][step];
    return step;
}
