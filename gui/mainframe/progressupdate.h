// The progress hook of a long interpreter run on the GUI thread (the preview
// rebuild, the block search of a run from a line): shows a progress window
// with an Abort button; Abort ends the run with the user break.
//
// Created with new and deleted by its caller; deleting it closes the window
// and re-enables the main window.  GUI thread only.
#pragma once
#include "gui/operation/progressdialog.h"
#include "motion/backend.h"

class Quorvane2Frame;

class ProgressUpdate : public CallBackHook {
public:
    ProgressUpdate(int total, Quorvane2Frame* frame);
    ~ProgressUpdate() override;
    // Always 0; throws the user break once Abort was pressed.
    int OnProgress(int line) override;
    int GetPosition() const { return m_position; }
    ProgressDialog& GetDialog() { return m_dialog; }

private:
    ProgressDialog m_dialog;
    int m_total = 0;
    Quorvane2Frame* m_frame = nullptr;
    int m_position = 0;
};
