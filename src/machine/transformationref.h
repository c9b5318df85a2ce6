// The coordinate transformation type of the work offsets.  It belongs to
// the motion layers (motion/transformation.h); until that header is in the
// tree, a stand-in with the operations the parameter set uses keeps the
// members in place (it stores no transformation keys).
#pragma once

#if __has_include("motion/transformation.h")
#include "motion/transformation.h"
#else
#include "config/coordinates.h"

class ParaFile;

class Transformation {
public:
    Transformation() = default;
    Transformation(const Transformation&) = default;
    Transformation& operator=(const Transformation&) = default;
    virtual ~Transformation() = default;

    void SetTag(int t) { tag = t; }
    int GetTag() const { return tag; }
    void SetOffset(const AxisVector& v) { ownOffset = v; }
    AxisVector GetTotalOffset() const { return ownOffset; }
    void Load(const char*, ParaFile&) {}
    void Save(const char*, ParaFile&) {}

private:
    AxisVector ownOffset;
    int tag = -1;
};
#endif
