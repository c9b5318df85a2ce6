// The handset display on its own: the change mark and the packet.
#include <gtest/gtest.h>

#include <string>

#include "realmachine/handsetdisplay.h"

namespace {

// Built with the returned length, so zero bytes inside the packet are compared too.
std::string Packet(const wxString& text)
{
    uint8_t packet[HandsetDisplay::PacketSize];
    const int n = HandsetDisplay::BuildPacket(text, packet);
    return std::string(reinterpret_cast<const char*>(packet), static_cast<size_t>(n));
}

TEST(HandsetDisplay, ThePacketCarriesTheConvertedText)
{
    EXPECT_EQ(Packet(""), std::string("\xFF\x01\x00", 3)); // clear
    // The literal is split because the hex escape would otherwise take A and b as further digits.
    EXPECT_EQ(Packet("Ab1"), std::string("\xFF\x02\x00" "Ab1", 6));
    EXPECT_EQ(Packet(wxString::FromUTF8("\xC3\xA4\xE2\x82\xAC")), std::string("\xFF\x02\x00\x84?", 5)); // ä, €
    // Text is cut to 60 characters after the three header bytes: 70 give 63.
    EXPECT_EQ(Packet(wxString('x', 70)).size(), size_t(3 + 60));
}

TEST(HandsetDisplay, ATextOrModeIsTakenOnce)
{
    HandsetDisplay d;
    wxString text;
    EXPECT_FALSE(d.IsChanged());
    d.SetText("Hello");
    EXPECT_TRUE(d.IsChanged());
    EXPECT_TRUE(d.TakeChange(text));
    EXPECT_EQ(text, "Hello");
    // The first take cleared the mark.
    EXPECT_FALSE(d.TakeChange(text));
    // A new mode alone sets the mark again, with the text unchanged.
    d.SetMode(3);
    EXPECT_EQ(d.GetMode(), 3);
    EXPECT_TRUE(d.TakeChange(text));
    EXPECT_EQ(text, "Hello"); // the text stays
}

} // namespace
