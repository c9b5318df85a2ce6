// Module aliases by MAC address.
#include <gtest/gtest.h>

#include "config/parafile.h"
#include "io/namecache.h"
#include "tests/common/testutil.h"

namespace {

// Only the last byte varies. The first five match the addresses in the text of FileRoundTrip, so
// Mac(2) is the entry written there as 00:0a:35:00:12:02.
MacAddress Mac(int last)
{
    uint8_t b[6] = {0x00, 0x0A, 0x35, 0x00, 0x12, uint8_t(last)};
    return MacAddress(b);
}

// The aliases in the order the cache keeps them, which the tests below depend on.
std::vector<wxString> Aliases(const NameCache& c)
{
    std::vector<wxString> v;
    for (const auto& e : c.Entries())
        v.push_back(e.alias);
    return v;
}

} // namespace

TEST(NameCache, AliasesAreMadeUnique)
{
    NameCache c;
    EXPECT_EQ(c.GetName(Mac(1)), "");
    c.SetName(Mac(1), "Mill");
    c.SetName(Mac(2), "Mill");
    // "Mill" and "Mill1" are both taken by now, so the count goes on to 2.
    c.SetName(Mac(3), "Mill");
    EXPECT_EQ(c.GetName(Mac(2)), "Mill1");
    EXPECT_EQ(c.GetName(Mac(3)), "Mill2");
    c.SetName(Mac(1), "Mill"); // its own old entry goes first
    EXPECT_EQ(c.GetName(Mac(1)), "Mill");
    c.SetName(Mac(4), "Box9");
    // A number at the end of the alias is counted up, 9 to 10, instead of a digit being appended.
    c.SetName(Mac(5), "Box9");
    EXPECT_EQ(c.GetName(Mac(5)), "Box10");
}

TEST(NameCache, OrderAndCapacity)
{
    NameCache c;
    // The aliases run from "Ma" to "Mt" and are all different, so none is altered to make it
    // unique.
    for (int i = 0; i < 20; ++i)
        c.SetName(Mac(i), wxString::Format("M%c", 'a' + i));
    EXPECT_EQ(c.Entries().size(), 20u);
    // The cache is full at 20, so the last entry makes room. No entry has been seen, and the new
    // one goes to the end.
    c.SetName(Mac(99), "New");
    EXPECT_EQ(c.Entries().size(), 20u);
    EXPECT_EQ(c.GetName(Mac(19)), ""); // the last entry fell out
    EXPECT_EQ(Aliases(c).back(), "New");

    NameCache d;
    d.SetName(Mac(1), "A");
    d.SetName(Mac(2), "B");
    d.SetName(Mac(3), "C");
    d.MarkSeen(Mac(1));
    d.MarkSeen(Mac(2));
    d.MarkSeen(Mac(50)); // no entry: nothing
    // Each seen entry moves to the front: A stays first, then B passes it.
    EXPECT_EQ(Aliases(d), (std::vector<wxString>{"B", "A", "C"}));
    d.SetName(Mac(4), "D"); // before the first seen entry
    EXPECT_EQ(Aliases(d), (std::vector<wxString>{"D", "B", "A", "C"}));
    ASSERT_NE(d.Find(Mac(2)), nullptr);
    EXPECT_TRUE(d.Find(Mac(2))->seen);
    EXPECT_FALSE(d.Find(Mac(4))->seen);
}

TEST(NameCache, FileRoundTrip)
{
    qvtest::TempDir dir;
    const wxString path = (dir / "MappingTable.txt").string();
    // Entry 01 has only five address bytes and is skipped without ending the read. Lower-case hex
    // in 02 is accepted. Number 20 lies beyond the 20 places 00 to 19 and is ignored.
    qvtest::WriteFile(dir / "MappingTable.txt",
                      "ModuleCacheName_00=Router\r\nModuleCacheMAC_00=00:0A:35:00:12:01\r\n"
                      "ModuleCacheName_01=Bad\r\nModuleCacheMAC_01=00:0A:35:00:12\r\n"
                      "ModuleCacheName_02=Door\r\nModuleCacheMAC_02=00:0a:35:00:12:02\r\n"
                      "ModuleCacheName_20=Late\r\nModuleCacheMAC_20=00:0A:35:00:12:03\r\n");
    NameCache c;
    {
        ParaFile f(ParaFile::FindReplace);
        ASSERT_TRUE(f.Open(path));
        c.Read(f);
    }
    EXPECT_EQ(Aliases(c), (std::vector<wxString>{"Router", "Door"}));
    // Moves Door ahead of Router, so the file written below shows the cache's order and not the
    // one read.
    c.MarkSeen(Mac(2));
    ParaFile out(ParaFile::FindReplace);
    ASSERT_TRUE(out.Create((dir / "out.txt").string()));
    c.Write(out);
    ASSERT_TRUE(out.Write());
    // Entries are numbered afresh from 00 without the gap left by the bad one, and addresses come
    // out in upper case.
    EXPECT_EQ(qvtest::ReadFile(dir / "out.txt"),
              "ModuleCacheName_00=Door\r\nModuleCacheMAC_00=00:0A:35:00:12:02\r\n"
              "ModuleCacheName_01=Router\r\nModuleCacheMAC_01=00:0A:35:00:12:01\r\n");
}
