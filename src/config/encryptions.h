// Text scrambler for protected entries of the parameter files (user records,
// run-time counters): the text's UTF-8 bytes shifted by a key stream, then a
// CRC-32 of the shifted bytes (least significant byte first), all as Base64.
// This hides a text from casual reading and detects damage; it is not
// encryption.  All operations are reentrant.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <wx/string.h>

// The standard CRC-32 (ISO-HDLC, Ethernet, zlib): `value` is the running
// value (0 to start); the result is the value updated over the bytes.
uint32_t Crc32Update(uint32_t value, const void* bytes, size_t count);

class encryptions {
public:
    encryptions() = default;
    virtual ~encryptions() = default;

    // The Base64 record of the text.  The same input always gives the same
    // output (log-in compares enciphered passwords).
    wxString Encrypt(const wxString& text) const;
    // The text, or "LEN-Error" (decoded record of 4 bytes or less) or
    // "CRC-Error" (checksum does not fit).
    wxString Decrypt(const wxString& record) const;

    static uint32_t Crc32Update(uint32_t value, const unsigned char* bytes, size_t count)
    {
        return ::Crc32Update(value, bytes, count);
    }
    // Standard Base64 (RFC 4648) with "=" padding, no line breaks.
    static wxString Base64Encode(const unsigned char* bytes, size_t count);
    // Decodes up to the first character outside the alphabet (or "=") and
    // returns the number of bytes written; `out` must hold at least three
    // quarters of the text's length.
    static int Base64Decode(unsigned char* out, const wxString& text);

    // The scrambling key: one byte offset per key character (its code minus
    // `offset`, modulo 256), used in turn.  The installation's key is a
    // setting: its default is the program's standard key, an installation
    // may set another before any protected file is read (SetKey, or the
    // environment variable QUORV_SCRAMBLER_KEY at the first use).  Records
    // made with one key do not decode with another.
    static const char* DefaultKey();
    static constexpr int DefaultKeyOffset = 0x30;
    // False (key unchanged) for an empty key or one with characters outside
    // printable ASCII.
    static bool SetKey(const std::string& key, int offset = DefaultKeyOffset);
    static std::string GetKey();
};
