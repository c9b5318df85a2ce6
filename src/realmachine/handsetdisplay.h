// The text display of the handset module: the text and mode the GUI sets,
// marked as changed until the I/O cycle takes them, and the display packet
// built from the text (Latin-1 characters through the handset's character
// table, at most 60 of them).  One part of the real machine's I/O cycle;
// the owner sends the packet.
//
// Threads: SetText and SetMode on the GUI thread, TakeChange and the
// queries on the machine's worker.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <wx/string.h>

// Converts the characters of a handset display text (Latin-1 bytes, at most
// 60 of them) through the handset's character table and ends `out` with a
// zero byte; returns the number of characters converted.  `out` holds at
// least 61 bytes.
int ConvertDisplayText(char* out, const char* in);

class HandsetDisplay {
public:
    static constexpr int MaxChars = 60;
    // Header (3 bytes), text, end byte.
    static constexpr int PacketSize = 3 + MaxChars + 1;

    void SetText(const wxString& text);
    void SetMode(int mode);
    int GetMode() const { return m_mode.load(); }
    bool IsChanged() const { return m_changed.load(); }
    // The text, and whether it or the mode changed since the last call
    // (the mark is cleared).
    bool TakeChange(wxString& text);

    // The display packet of `text` into `packet` (PacketSize bytes): header
    // FF 01 00 for an empty text (clear), FF 02 00 and the converted text
    // otherwise (characters outside Latin-1 show as '?').  Returns its
    // length.
    static int BuildPacket(const wxString& text, uint8_t* packet);

private:
    std::mutex m_mutex;
    wxString m_text; // guarded by m_mutex
    std::atomic<int> m_mode{0};
    std::atomic<bool> m_changed{false};
};
