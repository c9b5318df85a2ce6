// The windows of the DXF import behind the importer's interface: the start
// dialog ImportSetup, the DXF import dialog DXF_Import over the running
// import's post-processor, and the rights check of its set-up through the
// user management.  GUI thread only; one object serves one import at a time.
#pragma once
#include <memory>

#include "cam/camhooks.h"
#include "cam/dxfparser.h"

class DXF_Import;
class ParaFile;
class wxWindow;

class DxfImportWindows : public DxfImportDialogs {
public:
    // `segments` (may be null) serves "Change Segments"; `settingsFile`
    // null: "GuiSettings.txt".
    explicit DxfImportWindows(wxWindow* parent, SegmentView* segments = nullptr, ParaFile* settingsFile = nullptr);
    ~DxfImportWindows() override;

    bool ShowStart(const wxString& fileName, int layerCount, bool setupEnabled, bool& setup) override;
    void CreateSettings(PostProcessor& pp) override;
    void ApplySavedSettings(PostProcessor& pp) override;
    bool ShowSettings(PostProcessor& pp, DxfImportChoice& choice) override;
    void SaveSettings() override;
    void DestroySettings() override;

    // The settings dialog while it exists (between CreateSettings and
    // DestroySettings).
    DXF_Import* Settings() const { return m_settings; }
    // False when the last SaveSettings could not write the file.
    bool LastSaveOk() const { return m_saveOk; }

private:
    wxWindow* m_parent;
    SegmentView* m_segments;
    ParaFile* m_file;
    DXF_Import* m_settings = nullptr;
    bool m_saveOk = true;
};

// The rights check of the drawing import through the user management.
class UserCamRights : public CamRights {
public:
    bool CheckRight(int rightId, bool silent) override;
};
