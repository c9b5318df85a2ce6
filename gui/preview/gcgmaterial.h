// The preview's palette of 60 OpenGL materials that give tools, paths and
// scene objects their colours; also the source of the tool dialogs' colour
// choices.  Plain data (no GL here); GcgApplyMaterial in gcodegrafic.cpp
// makes a record current.  GUI thread.
#pragma once
#include <wx/colour.h>
#include <wx/string.h>

#include <vector>

struct MaterialRecord {
    float ambient[4] = {0, 0, 0, 1};
    float diffuse[4] = {0, 0, 0, 1};
    float specular[4] = {0, 0, 0, 1};
    float shininess = 0; // 0..1; OpenGL receives it x 128
    wxString name;
    wxColour colour; // the diffuse colour as 8-bit RGB
    int index = 0;   // material number 1..60
};

class GcgMaterial {
public:
    static constexpr int Count = 60;

    GcgMaterial();
    virtual ~GcgMaterial() = default;

    int GetCount() const { return static_cast<int>(records.size()); }
    // Colour of palette position `position`; position 0's colour when it is
    // negative or not below the count.
    wxColour GetColour(int position) const;
    // The record of material number `number` (1..60); numbers outside that
    // range give material 1.
    const MaterialRecord& Get(int number) const;

private:
    void AddMaterial(MaterialRecord& scratch, int number);

    std::vector<MaterialRecord> records;
};

// Palette material number of a tool colour index: the material of its
// palette entry (ToolColourPaletteEntry), so 1..29 give c + 31, anything else
// material 1.
int ToolColourMaterial(int colour);
