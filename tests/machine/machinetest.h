// Helpers of the machine data tests: parameter files made from text in a
// test folder, and a reset of the global machine data.
#pragma once
#include "tests/common/testutil.h"
#include "config/configfiles.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/tooltable.h"

#include <memory>
#include <string>

namespace mtest {

// A parameter file of the given mode read from `text` (written as bytes to
// `name` in the folder first).
inline std::unique_ptr<ParaFile> FileWith(const qvtest::TempDir& dir, const std::string& name,
                                          const std::string& text, int mode = ParaFile::FindReplace)
{
    qvtest::WriteFile(dir / name, text);
    auto f = std::make_unique<ParaFile>(mode);
    f->Open(wxString::FromUTF8((dir / name).string()));
    return f;
}

// The value of an entry, or "<missing>".
inline std::string Entry(ParaFile& f, const char* name)
{
    wxString v;
    if (!f.GetEntry(name, v))
        return "<missing>";
    return v.utf8_string();
}

// Index of the line whose key is `name`, -1 when none.
inline int LineOf(ParaFile& f, const wxString& name)
{
    for (size_t i = 0; i < f.GetLineCount(); ++i)
        if (f.GetLine(i).BeforeFirst('=') == name)
            return static_cast<int>(i);
    return -1;
}

// The global machine data back to a new set, with the axes X Y Z in use.
inline void ResetMachineData(bool xyz = true)
{
    GetGeneralParams() = GeneralParams();
    GetMachineParams() = MachineParams();
    GetAxisConfig() = AxisConfig();
    GetToolTable().Clear();
    if (xyz) {
        int names[9] = {1, 2, 3};
        GetAxisConfig().Build(names);
    }
}

} // namespace mtest
