#include "machine/machineparams.h"

#include "config/formatting.h"
#include "config/parafile.h"
#include "machine/axisconfig.h"
#include "machine/configstore.h"
#include "machine/generalparams.h"

#include <algorithm>
#include <cmath>
#include <wx/intl.h>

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

bool ReadFiniteDouble(ParaFile& file, const char* name, double* field);

template <size_t N>
void ReadSingles(MachineParams& p, ParaFile& f, const SingleKey (&keys)[N])
{
    for (const SingleKey& k : keys) {
        if (k.d)
            ReadFiniteDouble(f, k.name, &(p.*k.d));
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

// What the last ReadAxes did not take as it stood (GUI thread).
std::vector<ParameterReadNote>& ReadNotes()
{
    static std::vector<ParameterReadNote> notes;
    return notes;
}

// Fields of the set being read that the notes name; their values in force
// are taken at the end of the read.
std::vector<const double*>& NotedFields()
{
    static std::vector<const double*> fields;
    return fields;
}

wxString Num(double v) { return wxString::Format("%.10g", v); }

// One note a key: the first reason and value stand.  With `track` the
// value in force is taken again at the end of ReadAxes (after its clamp).
void AddNote(const wxString& key, const wxString& text, const wxString& reason, const double* field,
             bool track = true)
{
    for (const ParameterReadNote& n : ReadNotes())
        if (n.key == key)
            return;
    ReadNotes().push_back(ParameterReadNote{key, text, reason, *field});
    NotedFields().push_back(track ? field : nullptr);
}

// The number of `text` into `field` when it is a finite number; else the
// field keeps its value and the note names it.  False then.
bool TakeFinite(const wxString& key, const wxString& text, double* field, bool track = true)
{
    const double v = ParseDouble(text);
    if (!std::isfinite(v)) {
        AddNote(key, text, _("not a finite number"), field, track);
        return false;
    }
    *field = v;
    return true;
}

bool ReadFiniteDouble(ParaFile& file, const char* name, double* field)
{
    wxString text;
    return file.ReadString(name, &text) && TakeFinite(name, text, field);
}

bool ReadFiniteIndexed(ParaFile& file, const char* name, int index, double* field, wxString* text = nullptr)
{
    wxString own;
    wxString& t = text ? *text : own;
    return file.ReadIndexedString(name, index, &t) && TakeFinite(IndexedKey(name, index), t, field);
}

// The value of `key` read as `text` that the dialog would not take,
// brought to `range`.
void LimitToRange(const wxString& key, const wxString& text, double& value, const FieldRange& range)
{
    if (value >= range.min && value <= range.max)
        return;
    AddNote(key, text, wxString::Format(_("outside %s to %s"), Num(range.min), Num(range.max)), &value);
    value = std::clamp(value, range.min, range.max);
}

// The same for key `name` of axis n; only values read from the file
// (`read`) are looked at.
void LimitToRange(int n, const char* name, const wxString* read, double& value, const FieldRange& range)
{
    if (read)
        LimitToRange(IndexedKey(name, n), *read, value, range);
}

size_t KeyIndex(const char* name)
{
    for (size_t i = 0; i < std::size(kAxisKeys); ++i)
        if (std::string_view(kAxisKeys[i].name) == name)
            return i;
    return 0;
}

// The ranges of the configuration dialog's axis page and its two limits of
// the controller applied to the values of an axis in use as they were read:
// what the dialog would not store never reaches the machine, and a travel
// never ends below its start.
void LimitReadAxis(int n, AxisParams& a, const AxisParams& before, const bool* read, const wxString* texts)
{
    using R = AxisPageRanges;
    // The text of a key read from the file, null for one not read.
    auto was = [&](const char* name) { return read[KeyIndex(name)] ? &texts[KeyIndex(name)] : nullptr; };
    auto textOf = [&](const char* name, double value) { return was(name) ? *was(name) : Num(value); };
    LimitToRange(n, "Resolution", was("Resolution"), a.Resolution, R::Resolution);
    LimitToRange(n, "MaxVelocity", was("MaxVelocity"), a.MaxVelocity, {R::MinVelocity, R::MaxVelocity});
    LimitToRange(n, "RefVelocity", was("RefVelocity"), a.RefVelocity, {R::MinVelocity, R::MaxHomingVelocity});
    if (a.RefInching != 0)
        LimitToRange(n, "RefInching", was("RefInching"), a.RefInching, {R::MinVelocity, R::MaxHomingVelocity});
    LimitToRange(n, "StopAcceler", was("StopAcceler"), a.StopAcceler, R::Acceleration);
    LimitToRange(n, "WorkAcceler", was("WorkAcceler"), a.WorkAcceler, R::Acceleration);
    LimitToRange(n, "MaxJumpVel", was("MaxJumpVel"), a.MaxJumpVel, {0, R::MaxJerk});
    LimitToRange(n, "MinPosition", was("MinPosition"), a.MinPosition, R::Position);
    LimitToRange(n, "MaxPosition", was("MaxPosition"), a.MaxPosition, R::Position);
    LimitToRange(n, "HomePosition", was("HomePosition"), a.HomePosition, R::HomePosition);

    // A travel that ends at or below its start: the end read is refused,
    // then the start, each keeping the value it had.
    const bool readTravel = was("MinPosition") || was("MaxPosition");
    if (readTravel && !(a.MaxPosition > a.MinPosition)) {
        const wxString reason = wxString::Format(_("not above %s=%s"), IndexedKey("MinPosition", n),
                                                 Num(a.MinPosition));
        if (was("MaxPosition")) {
            AddNote(IndexedKey("MaxPosition", n), textOf("MaxPosition", a.MaxPosition), reason, &a.MaxPosition);
            a.MaxPosition = before.MaxPosition;
        }
        if (!(a.MaxPosition > a.MinPosition) && was("MinPosition")) {
            AddNote(IndexedKey("MinPosition", n), textOf("MinPosition", a.MinPosition),
                    wxString::Format(_("not below %s=%s"), IndexedKey("MaxPosition", n),
                                     Num(a.MaxPosition)),
                    &a.MinPosition);
            a.MinPosition = before.MinPosition;
        }
    }

    // The controller's step frequency and its longest acceleration ramp.
    if (was("MaxVelocity") || was("Resolution") || was("WorkAcceler")) {
        if (a.Resolution * a.MaxVelocity > MaxStepFrequency) {
            AddNote(IndexedKey("MaxVelocity", n), textOf("MaxVelocity", a.MaxVelocity),
                    wxString::Format(_("above the step frequency of the controller at %s=%s"),
                                     IndexedKey("Resolution", n), Num(a.Resolution)),
                    &a.MaxVelocity);
            a.MaxVelocity = MaxStepFrequency / a.Resolution;
        }
        if (a.MaxVelocity > a.WorkAcceler * MaxRampTime) {
            AddNote(IndexedKey("MaxVelocity", n), textOf("MaxVelocity", a.MaxVelocity),
                    wxString::Format(_("above the longest acceleration ramp of the controller at %s=%s"),
                                     IndexedKey("WorkAcceler", n), Num(a.WorkAcceler)),
                    &a.MaxVelocity);
            a.MaxVelocity = a.WorkAcceler * MaxRampTime;
        }
    }
}

// The handwheel's share of the axes' acceleration and its smoothing time
// as read, brought into what the configuration dialog stores (5..100 %,
// 0..250 ms): above 100 % the wheel would accelerate past the axes, below
// 0 % it would drive away from its own target, and a negative or huge
// filter time leaves the wheel's filter without a length or swamps it.  A
// factor of 0 stays: the clamp makes it the 50 % it stands for.
void LimitReadWheel(ParaFile& file, double& accFactor, int& filterTime)
{
    constexpr FieldRange kAccFactor{5, 100};
    constexpr int kMaxFilterTime = 250;
    wxString text;
    if (accFactor != 0 && file.ReadString("WheelAccFactor", &text))
        LimitToRange("WheelAccFactor", text, accFactor, kAccFactor);
    if ((filterTime < 0 || filterTime > kMaxFilterTime) && file.ReadString("WheelFilterTime", &text)) {
        const double used = std::clamp(filterTime, 0, kMaxFilterTime);
        AddNote("WheelFilterTime", text, wxString::Format(_("outside %s to %s"), Num(0), Num(kMaxFilterTime)),
                &used, false);
        filterTime = static_cast<int>(used);
    }
}

} // namespace

bool ReadFiniteParameter(ParaFile& file, const char* name, int index, double* field)
{
    wxString text;
    if (index < 0)
        return file.ReadString(name, &text) && TakeFinite(name, text, field, false);
    return file.ReadIndexedString(name, index, &text) && TakeFinite(IndexedKey(name, index), text, field, false);
}

const std::vector<ParameterReadNote>& LastParameterReadNotes() { return ReadNotes(); }

wxString ParameterReadNotesText(const wxString& fileName)
{
    const std::vector<ParameterReadNote>& notes = ReadNotes();
    if (notes.empty())
        return wxString();
    wxString text = wxString::Format(_("These values of %s could not be used as they stand:"), fileName);
    for (const ParameterReadNote& n : notes)
        text << "\n- " << n.key << "=" << n.text << " (" << n.reason << "): "
             << wxString::Format(_("%s is used instead"), Num(n.used)) << ".";
    return text;
}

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
    ReadNotes().clear();
    NotedFields().clear();
    // The axes in use as the same file assigns them.
    AxisConfig inUse = GetAxisConfig();
    inUse.Load(file);
    for (int n = 0; n < 9; ++n) {
        AxisParams& a = Axis[n];
        const AxisParams before = a;
        bool read[std::size(kAxisKeys)] = {};
        wxString texts[std::size(kAxisKeys)];
        for (size_t i = 0; i < std::size(kAxisKeys); ++i) {
            const AxisKey& k = kAxisKeys[i];
            if (k.d) {
                read[i] = ReadFiniteIndexed(file, k.name, n, &(a.*k.d), &texts[i]);
            } else if (k.b) {
                file.ReadIndexedBool(k.name, n, &(a.*k.b));
            } else {
                file.ReadIndexedInt(k.name, n, &(a.*k.i));
            }
        }
        if (inUse.IsAxisEnabled(n))
            LimitReadAxis(n, a, before, read, texts);
    }
    ClampAxes();

    file.ReadInt("DisplayPrecision", &DisplayPrecision);
    file.ReadInt("HomingOrder", &HomingOrder);
    file.ReadInt("AbsEncType", &AbsEncType);
    file.ReadInt("OrientXY", &OrientXY);
    file.ReadInt("AxisConfig", &AxisSetIndex);
    file.ReadInt("GantryConfig", &GantryConfig);
    for (int i = 0; i < 5; ++i) {
        ReadFiniteIndexed(file, "JogSpeed", i, &JogSpeed[i]);
        ReadFiniteIndexed(file, "JogStep", i, &JogStep[i]);
    }
    ReadSingles(*this, file, kJogAndDrum);
    ReadFiniteDouble(file, "DrumPosX", &DrumPos.x);
    ReadFiniteDouble(file, "DrumPosY", &DrumPos.y);
    ReadFiniteDouble(file, "DrumPosZ", &DrumPos.z);
    ReadSingles(*this, file, kDrumFlags);
    ReadSingles(*this, file, kWheel);
    LimitReadWheel(file, WheelAccFactor, WheelFilterTime);

    AxisCompensation.Load("G53", file);
    AxisCompensation.SetOffset(AxisVector());
    // The values in force after the clamp.
    for (size_t i = 0; i < ReadNotes().size(); ++i)
        if (NotedFields()[i])
            ReadNotes()[i].used = *NotedFields()[i];
    NotedFields().clear();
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
