/*
 * Checks the CRC-32, the Base64 coding and the scrambled records built from them. Encrypt
 * scrambles the UTF-8 bytes of a text with a repeating key, adds four checksum bytes and encodes
 * the result as Base64; Decrypt goes the way back and returns an error word in place of the text
 * when the record is too short or its checksum differs. The key is shared by all encryptions
 * objects, so a test that changes it must put it back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/encryptions.h"

namespace {

// Base64 gives fewer bytes than it has characters, so the buffer is large enough; it is then cut
// to the count Base64Decode returns. The extra element gives even an empty text a real buffer.
std::vector<unsigned char> Decode(const wxString& text)
{
    std::vector<unsigned char> out(text.length() + 1);
    out.resize(static_cast<size_t>(encryptions::Base64Decode(out.data(), text)));
    return out;
}

TEST(Crc32, StandardCheckValues)
{
    EXPECT_EQ(Crc32Update(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32Update(0, "", 0), 0u);
    EXPECT_EQ(Crc32Update(0, "The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
    // A running value continues over pieces.
    uint32_t v = Crc32Update(0, "12345", 5);
    EXPECT_EQ(Crc32Update(v, "6789", 4), 0xCBF43926u);
    const unsigned char b[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(encryptions::Crc32Update(0, b, 9), 0xCBF43926u);
}

TEST(Base64, Vectors)
{
    struct C { const char* bytes; const char* text; } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
    };
    for (const auto& c : cases) {
        const auto* p = reinterpret_cast<const unsigned char*>(c.bytes);
        EXPECT_EQ(encryptions::Base64Encode(p, std::strlen(c.bytes)), c.text);
        auto d = Decode(c.text);
        EXPECT_EQ(std::string(d.begin(), d.end()), c.bytes) << c.text;
    }
    const unsigned char all[] = {0x00, 0xFF, 0xFE, 0x80, 0x7F};
    EXPECT_EQ(encryptions::Base64Encode(all, 5), "AP/+gH8=");

    // Decoding stops at the first character outside the alphabet.
    EXPECT_TRUE(Decode("=YWJj").empty());
    EXPECT_EQ(Decode("YWJj!YWJj").size(), 3u);
    EXPECT_EQ(Decode(wxString::FromUTF8("YWJj\xC3\xA4YWJj")).size(), 3u);
    EXPECT_EQ(Decode("YWJjY").size(), 3u); // a single final character gives nothing
}

TEST(Scrambler, RoundTrips)
{
    encryptions e;
    // The last two texts, 81 and 254 characters long, run past the 80-byte key; the one with
    // umlaut and euro sign has more bytes than characters.
    const wxString texts[] = {
        "a",
        "secret",
        "User,admin,3,",
        wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC 100"),
        wxString('x', 81),
        wxString::FromUTF8(std::string(250, 'Q').c_str()) + "tail",
    };
    for (const auto& t : texts) {
        const wxString rec = e.Encrypt(t);
        EXPECT_EQ(rec, e.Encrypt(t)) << "deterministic";
        // The first hit must be the '=' padding, or both searches find nothing and agree as well.
        EXPECT_EQ(rec.find_first_of(",\r\n="), rec.find('=')) << "no comma or line break in a record";
        EXPECT_EQ(e.Decrypt(rec), t);
        // The record is the scrambled bytes plus 4 CRC bytes.
        EXPECT_EQ(Decode(rec).size(), t.utf8_str().length() + 4);
    }
}

TEST(Scrambler, KeyRepeatsEvery80Bytes)
{
    encryptions e;
    auto rec = Decode(e.Encrypt(wxString('A', 160)));
    ASSERT_EQ(rec.size(), 164u);
    // Bytes 80 apart meet the same key byte, so equal text gives equal bytes; the loop ends before
    // the checksum, which starts at 160.
    for (size_t i = 0; i < 80; ++i)
        EXPECT_EQ(rec[i], rec[i + 80]) << i;
    // The text itself is not visible in the record.
    EXPECT_EQ(std::string(rec.begin(), rec.end()).find("AAAA"), std::string::npos);
}

TEST(Scrambler, RejectedRecords)
{
    encryptions e;
    EXPECT_EQ(e.Decrypt(e.Encrypt("")), "LEN-Error");
    EXPECT_EQ(e.Decrypt(""), "LEN-Error");
    // Six digits hold 36 bits, so four whole bytes: room for the checksum but for no text.
    EXPECT_EQ(e.Decrypt("AAAAAA=="), "LEN-Error");

    wxString rec = e.Encrypt("operator");
    for (size_t pos : {size_t(0), size_t(3), rec.length() / 2}) {
        wxString bad = rec;
        bad[pos] = bad[pos] == 'B' ? 'C' : 'B';
        EXPECT_EQ(e.Decrypt(bad), "CRC-Error") << pos;
    }
    // These 23 characters decode to 17 bytes, long enough for a record, so the checksum decides.
    // In the next line only "plain" is decoded, which gives 3 bytes.
    EXPECT_EQ(e.Decrypt("plaintextthatisnorecord"), "CRC-Error");
    EXPECT_EQ(e.Decrypt("plain text that is no record"), "LEN-Error"); // decoding stops at the blank
}

TEST(Scrambler, KeyIsASettingWithTheStandardDefault)
{
    encryptions e;
    EXPECT_EQ(encryptions::GetKey(), encryptions::DefaultKey());
    EXPECT_EQ(std::strlen(encryptions::DefaultKey()), 80u);
    const wxString withDefault = e.Encrypt("machine run time");

    EXPECT_FALSE(encryptions::SetKey(""));
    EXPECT_FALSE(encryptions::SetKey("bad key with blanks"));
    // A refused key leaves the present one in force.
    EXPECT_EQ(encryptions::GetKey(), encryptions::DefaultKey());

    ASSERT_TRUE(encryptions::SetKey("Installation0Key"));
    const wxString withOther = e.Encrypt("machine run time");
    EXPECT_NE(withOther, withDefault);
    EXPECT_EQ(e.Decrypt(withOther), "machine run time");
    // The checksum covers the scrambled bytes only: another key's record
    // passes it and gives another text.
    const wxString other = e.Decrypt(withDefault);
    EXPECT_NE(other, "machine run time");
    EXPECT_NE(other, "CRC-Error");

    ASSERT_TRUE(encryptions::SetKey(encryptions::DefaultKey()));
    EXPECT_EQ(e.Encrypt("machine run time"), withDefault);
}

} // namespace
