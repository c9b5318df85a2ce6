// Records that the driver hands out: its error record and the description
// of one module.
#pragma once

#include <cstdint>
#include <mutex>
#include <wx/string.h>

enum DriverErrorCode : int32_t {
    DERR_NONE = 0,
    DERR_NOT_FOUND = 1,
    DERR_WRONG_STATE = 2,
    DERR_RANGE = 3,
    DERR_NO_ADAPTER = -11,
    DERR_THREAD = -12,
};

struct DriverError {
    int32_t code = 0;
    uint32_t module = 0;
    uint8_t reserved[6] = {};
    char text[256] = {};
    uint32_t time = 0; // seconds since 1 January 1970
};

struct ModuleDescription {
    uint32_t handle = 0;
    char software[16] = {};
    char hardware[16] = {};
    char product[64] = {};
    uint8_t mac[6] = {};
    uint8_t reserved[2] = {};
    uint32_t reserved2 = 0;
    uint32_t word512 = 512;
    char adapter[64] = {};
};

// An error record with the lock that guards it (modules and the driver each
// keep one; any thread may set or read it).
struct ErrorRecord {
    std::mutex mutex;
    DriverError error;
};

// Counts the error, fills the record (text cut to 256 characters) and logs
// "SetError n=%d Mod=%d %s".
void SetError(ErrorRecord& record, int code, uint32_t handle, const char* text = nullptr);

// The translated text of an error code.
wxString ErrorText(int code);
