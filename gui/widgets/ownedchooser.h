// The file or folder chooser that a dialog keeps for all its uses (so that
// it opens where the last choice was), made on its first use instead of in
// the dialog's constructor.
//
// wx gives a chooser that is made while its parent is still hidden to
// another window: the active one, else the main window.  A chooser made in
// a constructor therefore belonged to the window under the dialog (the
// firmware update's chooser to the hardware selection, which is kept on
// top), was transient for that window instead of the dialog, and stayed
// behind, hidden, when the dialog was destroyed: one per opening.  Made
// while its dialog is on screen, the chooser is the dialog's child: the
// window manager keeps it above the dialog, and it goes with the dialog.
//
// GUI thread only.
#pragma once
#include <wx/window.h>

#include <functional>
#include <utility>

template <class Chooser>
class OwnedChooser {
public:
    using Make = std::function<Chooser*(wxWindow* owner)>;

    OwnedChooser() = default;
    OwnedChooser(const OwnedChooser&) = delete;
    OwnedChooser& operator=(const OwnedChooser&) = delete;
    // Runs before the owner's children are destroyed: a chooser made while
    // the owner was hidden (a dialog driven without being shown) belongs to
    // another window and is ended here, so it never outlives the owner.
    ~OwnedChooser()
    {
        if (m_chooser && m_chooser->GetParent() != m_owner)
            m_chooser->Destroy();
    }

    // What the owner's constructor gives: `make` creates the chooser with
    // the given parent (the owner) when it is first used.
    void Define(wxWindow* owner, Make make)
    {
        m_owner = owner;
        m_make = std::move(make);
    }
    // The chooser, made now when it was not yet.
    Chooser& Get()
    {
        if (!m_chooser)
            m_chooser = m_make(m_owner);
        return *m_chooser;
    }
    Chooser& operator*() { return Get(); }
    Chooser* operator->() { return &Get(); }
    // The chooser if it was made, else nullptr.
    Chooser* Made() const { return m_chooser; }

private:
    wxWindow* m_owner = nullptr;
    Make m_make;
    Chooser* m_chooser = nullptr;
};
