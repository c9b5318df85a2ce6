// The batch path of the Modbus exchange: the main module of the I/O
// mapping, reached through the mapping's controller port.
#include "config/logging.h"
#include "config/messages.h"
#include "driver/src/controllerport.h"
#include "io/iomapping.h"
#include "io/modbus.h"

namespace {

class DriverLink : public ModbusLink {
public:
    uint32_t MainHandle() override { return GetIoMapping().GetMainHandle(); }
    bool Request(uint32_t handle, const uint8_t* bytes, int length) override
    {
        return GetIoMapping().GetControllerPort().ModbusRequest(handle, bytes, length);
    }
    bool Reply(uint32_t handle, uint8_t* bytes, int length) override
    {
        return GetIoMapping().GetControllerPort().ModbusReply(handle, bytes, length);
    }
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
