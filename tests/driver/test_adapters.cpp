// Which adapters the driver would open, and that nothing is built before use.
#include "driver/src/driverlog.h"
#include "driver/src/netinterface.h"

#include <gtest/gtest.h>

namespace {

TEST(Adapters, IgnoredByDefaultAndAllowedByName)
{
    AdapterSettings s;
    for (const char* name : {"lo", "wlan0", "wlp2s0", "any", "docker0", "virbr0", "veth1a2b", "nflog", "nfqueue",
                             "dbus-system", "dbus-session", "bluetooth0", "bluetooth-monitor", "usbmon1", "tun0"})
        EXPECT_TRUE(InterfaceInfo::IsIgnoredAdapter(name, s)) << name;
    for (const char* name : {"eth0", "enp3s0", "eno1", "ens33"})
        EXPECT_FALSE(InterfaceInfo::IsIgnoredAdapter(name, s)) << name;

    // A test names its own adapter: only that one, whatever the prefixes say.
    s.only = {"qd1234", "veth9"};
    EXPECT_FALSE(InterfaceInfo::IsIgnoredAdapter("qd1234", s));
    EXPECT_FALSE(InterfaceInfo::IsIgnoredAdapter("veth9", s));
    EXPECT_TRUE(InterfaceInfo::IsIgnoredAdapter("eth0", s));
    EXPECT_TRUE(InterfaceInfo::IsIgnoredAdapter("qd12345", s));

    AdapterSettings custom;
    custom.ignoredPrefixes = {"en"};
    EXPECT_TRUE(InterfaceInfo::IsIgnoredAdapter("enp3s0", custom));
    EXPECT_FALSE(InterfaceInfo::IsIgnoredAdapter("lo", custom));
}

TEST(Adapters, AnAddressIsReadOnlyFromEthernetAdapters)
{
    MacAddress6 mac;
    EXPECT_FALSE(InterfaceInfo::ReadMac("lo", mac)); // loopback: not Ethernet
    EXPECT_FALSE(InterfaceInfo::ReadMac("no-such-adapter", mac));
    EXPECT_FALSE(InterfaceInfo::ReadMac("", mac));
    EXPECT_FALSE(InterfaceInfo::ReadMac(std::string(40, 'x'), mac));
}

TEST(Adapters, NoDriverExistsBeforeItIsAskedFor)
{
    // Static initialisation of this program (which links the whole driver)
    // has built no driver: no log writer, no adapters, no threads.
    EXPECT_EQ(GetDriverLog(), nullptr);
}

} // namespace
