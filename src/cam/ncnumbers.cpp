#include "cam/ncnumbers.h"

#include "cam/postprocessor.h"

#include <charconv>

std::string NcCoordinate(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

std::string NcShort(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    std::string t = r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
    NormaliseNumber(t);
    return t;
}
