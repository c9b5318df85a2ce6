// The batch path of the Modbus exchange: the main module of the I/O
// mapping, reached through the controller driver.
#include "config/logging.h"
#include "config/messages.h"
#include "io/iomapping.h"
#include "io/modbus.h"

namespace {

class DriverLink : public ModbusLink {
public:
    uint32_t MainHandle() override { return GetIoMapping().GetMainHandle(); }
    bool Request(uint32_t, const uint8_t*, int) override { return false; }
    bool Reply(uint32_t, uint8_t*, int) override { return false; }
};

} // namespace

ModbusLink& Modbus::Link()
{
    static DriverLink driverLink;
    ModbusLink* link = m_link;
    return link ? *link : driverLink;
}

void Modbus::ReportFailure(const wxString& text)
{
    Print(text);
}
