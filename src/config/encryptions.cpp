/*
 * Turns text into a printable, checksummed record and back, under a key shared by the whole
 * process. Encrypt shifts the UTF-8 bytes, appends the checksum of the shifted bytes and hands the
 * result to Base64Encode; Decrypt walks the same steps backwards and compares the checksum before
 * it undoes the shift. Both take a copy of the key offsets through KeyStream, which settles the
 * key on first use. A SetKey call therefore affects later conversions, not one that already holds
 * its copy.
 */
#include "config/encryptions.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

constexpr char StandardKey[] = "iS0Kk21JCPW0YfV5kzFq1vZGOUxcgrnsG6EqiYXZrkmUeRyhr0sGTXCkHodDrm0hTgMMxdwMe6O8nSxL";
static_assert(sizeof(StandardKey) == 81, "the standard key has 80 characters");

constexpr char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Builds the table for the bit-reflected polynomial: entry i is what remains of i after eight
// single-bit steps, so Crc32Update can handle a whole byte with one lookup.
std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        t[i] = c;
    }
    return t;
}

const std::array<uint32_t, 256>& CrcTable()
{
    static const std::array<uint32_t, 256> t = MakeCrcTable();
    return t;
}

bool ValidKey(const std::string& key)
{
    if (key.empty())
        return false;
    for (unsigned char c : key)
        if (c < 0x21 || c > 0x7E)
            return false;
    return true;
}

// The key setting and its byte offsets, guarded by one mutex.
struct KeySetting {
    // Must be held around Apply, InitOnce and the reads of key and offsets; neither method takes
    // it itself.
    std::mutex lock;
    bool initialised = false;
    std::string key;
    std::vector<unsigned char> offsets;

    // Replaces key and offsets together. With offset 0x30 the character 'A' (0x41) gives 17, while
    // '!' (0x21) gives -15, which the mask wraps to 241.
    void Apply(const std::string& k, int offset)
    {
        key = k;
        offsets.resize(k.size());
        for (size_t i = 0; i < k.size(); ++i)
            offsets[i] = static_cast<unsigned char>((static_cast<unsigned char>(k[i]) - offset) & 0xFF);
        initialised = true;
    }
    void InitOnce()
    {
        // A key set earlier through SetKey also raises this flag, so the environment is then not
        // consulted.
        if (initialised)
            return;
        const char* env = std::getenv("QUORV_SCRAMBLER_KEY");
        if (env && ValidKey(env))
            Apply(env, encryptions::DefaultKeyOffset);
        else
            Apply(StandardKey, encryptions::DefaultKeyOffset);
    }
};

KeySetting& Setting()
{
    static KeySetting s;
    return s;
}

std::vector<unsigned char> KeyStream()
{
    KeySetting& s = Setting();
    std::lock_guard<std::mutex> g(s.lock);
    s.InitOnce();
    // Returned by value, so the caller can go on after the lock is released. The list has at least
    // one entry, because ValidKey refuses empty keys; the modulo in Encrypt and Decrypt relies on
    // that.
    return s.offsets;
}

int Base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

uint32_t Crc32Update(uint32_t value, const void* bytes, size_t count)
{
    const auto& table = CrcTable();
    const auto* p = static_cast<const unsigned char*>(bytes);
    // The complements on exit and on the next entry cancel, so a result can be passed back as
    // value to continue over the next block; a count of 0 returns value unchanged.
    value = ~value;
    for (size_t i = 0; i < count; ++i)
        value = table[(value ^ p[i]) & 0xFF] ^ (value >> 8);
    return ~value;
}

const char* encryptions::DefaultKey()
{
    return StandardKey;
}

bool encryptions::SetKey(const std::string& key, int offset)
{
    if (!ValidKey(key))
        return false;
    KeySetting& s = Setting();
    std::lock_guard<std::mutex> g(s.lock);
    s.Apply(key, offset);
    return true;
}

std::string encryptions::GetKey()
{
    KeySetting& s = Setting();
    std::lock_guard<std::mutex> g(s.lock);
    s.InitOnce();
    return s.key;
}

wxString encryptions::Encrypt(const wxString& text) const
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const size_t n = utf8.length();
    // Four extra bytes take the checksum: a text of 5 bytes makes 9 bytes, and so 12 Base64
    // characters.
    std::vector<unsigned char> buf(n + 4);
    for (size_t i = 0; i < n; ++i)
        buf[i] = static_cast<unsigned char>(utf8.data()[i]);
    const std::vector<unsigned char> k = KeyStream();
    for (size_t i = 0; i < n && buf[i] != 0; ++i)
        buf[i] = static_cast<unsigned char>(buf[i] + k[i % k.size()]);
    const uint32_t crc = ::Crc32Update(0, buf.data(), n);
    for (int b = 0; b < 4; ++b)
        buf[n + b] = static_cast<unsigned char>(crc >> (8 * b));
    return Base64Encode(buf.data(), n + 4);
}

wxString encryptions::Decrypt(const wxString& record) const
{
    // Decoding yields at most three bytes per four characters; the extra byte keeps the buffer
    // non-empty for an empty record.
    std::vector<unsigned char> buf(record.length() + 1);
    const int m = Base64Decode(buf.data(), record);
    if (m <= 4)
        return "LEN-Error";
    const size_t n = static_cast<size_t>(m) - 4;
    const uint32_t stored = static_cast<uint32_t>(buf[n]) | (static_cast<uint32_t>(buf[n + 1]) << 8) |
                            (static_cast<uint32_t>(buf[n + 2]) << 16) | (static_cast<uint32_t>(buf[n + 3]) << 24);
    if (::Crc32Update(0, buf.data(), n) != stored)
        return "CRC-Error";
    const std::vector<unsigned char> k = KeyStream();
    size_t len = 0;
    for (; len < n; ++len) {
        buf[len] = static_cast<unsigned char>(buf[len] - k[len % k.size()]);
        if (buf[len] == 0)
            break;
    }
    return wxString::FromUTF8(reinterpret_cast<const char*>(buf.data()), len);
}

wxString encryptions::Base64Encode(const unsigned char* bytes, size_t count)
{
    std::string out;
    out.reserve((count + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += Base64Alphabet[(v >> 18) & 63];
        out += Base64Alphabet[(v >> 12) & 63];
        out += Base64Alphabet[(v >> 6) & 63];
        out += Base64Alphabet[v & 63];
    }
    const size_t rest = count - i;
    // One byte left: 0x41 becomes 0x410000, whose top two groups are both 16, giving "QQ==".
    if (rest == 1) {
        const uint32_t v = uint32_t(bytes[i]) << 16;
        out += Base64Alphabet[(v >> 18) & 63];
        out += Base64Alphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
        out += Base64Alphabet[(v >> 18) & 63];
        out += Base64Alphabet[(v >> 12) & 63];
        out += Base64Alphabet[(v >> 6) & 63];
        out += '=';
    }
    return wxString::FromAscii(out.data(), out.size());
}

int encryptions::Base64Decode(unsigned char* out, const wxString& text)
{
    int written = 0;
    int group[4];
    int inGroup = 0;
    for (wxUniChar ch : text) {
        const wxUint32 c = ch.GetValue();
        // Tested before the narrowing cast, which would otherwise turn a character such as U+0141
        // into 'A'.
        if (c > 0x7F)
            break;
        const int v = Base64Value(static_cast<unsigned char>(c));
        if (v < 0)
            break; // "=" or any other character ends the data
        group[inGroup++] = v;
        if (inGroup == 4) {
            const uint32_t bits = (uint32_t(group[0]) << 18) | (uint32_t(group[1]) << 12) |
                                  (uint32_t(group[2]) << 6) | uint32_t(group[3]);
            out[written++] = static_cast<unsigned char>(bits >> 16);
            out[written++] = static_cast<unsigned char>(bits >> 8);
            out[written++] = static_cast<unsigned char>(bits);
            inGroup = 0;
        }
    }
    // A partial group of two characters holds one byte and one of three holds two; a single
    // leftover character has only 6 bits and is dropped.
    if (inGroup >= 2) {
        uint32_t bits = (uint32_t(group[0]) << 18) | (uint32_t(group[1]) << 12);
        if (inGroup == 3)
            bits |= uint32_t(group[2]) << 6;
        out[written++] = static_cast<unsigned char>(bits >> 16);
        if (inGroup == 3)
            out[written++] = static_cast<unsigned char>(bits >> 8);
    }
    return written;
}
