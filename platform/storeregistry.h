// The one machine-wide value of the program outside its configuration
// folder: the second copy of the machine run timer.  It lives in a small
// store of its own, the folder "ZuvIve" (the key) holding the file "ZuvIve"
// (the value, UTF-8 text), below the store folder:
//   $QUORV_HOME/machine            when QUORV_HOME is set,
//   /var/lib/quorvane2             otherwise,
// or the folder given to StoreRegistry::SetStoreDir (tests).
// Every failure is silent: a missing value reads empty, a failed write
// returns false.
#pragma once
#include <wx/string.h>

class StoreRegistry {
public:
    StoreRegistry() = default;
    virtual ~StoreRegistry() = default;

    // The stored text, empty when there is none or when it is longer than
    // the 99 characters the store holds.
    void ReadRunTimer(wxString& text);
    // Stores the text (creating the key folder when needed); true on success.
    bool WriteRunTimer(const wxString& text);

    // Overrides the store folder for the whole process (empty: default).
    static void SetStoreDir(const wxString& folder);
    static wxString GetStoreDir();
};
