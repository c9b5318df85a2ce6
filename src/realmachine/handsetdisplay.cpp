/*
 * Carries the handset text and mode from one thread to another under a single changed mark, and
 * turns a text into packet bytes. A setter stores its value before raising the mark; TakeChange
 * then copies the text and clears the mark. BuildPacket works on the copy it is given and touches
 * no shared state, so it needs no lock.
 */
#include "realmachine/handsetdisplay.h"

namespace {

// Characters 0xA0..0xFF of the handset display.
const uint8_t kDisplayTable[96] = {
    0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xab, 0xac, 0xad, 0xae, 0xaf,
    0xdf, 0xb1, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xbb, 0xbc, 0xbd, 0xbe, 0xbf,
    0x41, 0x41, 0x41, 0xea, 0x8e, 0x8f, 0x92, 0x80, 0x45, 0x90, 0x45, 0x45, 0x49, 0x49, 0x49, 0x49,
    0x44, 0x9c, 0x4f, 0x4f, 0x4f, 0xec, 0x99, 0xf7, 0xee, 0x55, 0x55, 0x55, 0x9a, 0x59, 0x1c, 0xe7,
    0x85, 0xe0, 0x83, 0xeb, 0x84, 0x86, 0x91, 0x87, 0x8a, 0x82, 0x88, 0x89, 0x8d, 0xe1, 0x8c, 0x8b,
    0xa1, 0x9b, 0x95, 0xe2, 0x93, 0xed, 0x94, 0xf8, 0xef, 0x97, 0xe3, 0x96, 0x81, 0x79, 0x1c, 0x98,
};

} // namespace

int ConvertDisplayText(char* out, const char* in)
{
    int n = 0;
    for (; n < HandsetDisplay::MaxChars && in[n]; ++n) {
        const uint8_t c = static_cast<uint8_t>(in[n]);
        // The unsigned byte matters here: as a signed char, 196 would be negative and skip the
        // table; as it is, it reads entry 36.
        out[n] = static_cast<char>(c < 160 ? c : kDisplayTable[c - 160]);
    }
    out[n] = 0;
    return n;
}

void HandsetDisplay::SetText(const wxString& text)
{
    std::lock_guard<std::mutex> l(m_mutex);
    m_text = text;
    // Raised under the lock, so TakeChange cannot clear the mark of a text it did not return.
    m_changed = true;
}

void HandsetDisplay::SetMode(int mode)
{
    m_mode = mode;
    m_changed = true;
}

bool HandsetDisplay::TakeChange(wxString& text)
{
    std::lock_guard<std::mutex> l(m_mutex);
    text = m_text;
    return m_changed.exchange(false);
}

int HandsetDisplay::BuildPacket(const wxString& text, uint8_t* packet)
{
    packet[0] = 0xFF;
    packet[1] = 0x01;
    packet[2] = 0x00;
    if (text.empty())
        return 3;
    // The display takes Latin-1 characters; others show as '?'.
    char latin[MaxChars + 1];
    int n = 0;
    for (wxUniChar ch : text) {
        if (n == MaxChars)
            break;
        const unsigned v = ch.GetValue();
        // A zero character also becomes '?', since ConvertDisplayText would end the text there.
        latin[n++] = static_cast<char>(v > 0 && v < 256 ? v : '?');
    }
    latin[n] = 0;
    packet[1] = 0x02;
    // Sixty characters fill bytes 3 to 62 and the end byte takes 63, the last of PacketSize; the
    // returned length leaves the end byte out.
    const int converted = ConvertDisplayText(reinterpret_cast<char*>(packet + 3), latin);
    // The packet carries the converted (cut) text, never more.
    return converted + 3;
}
