// The driver's log ring in shared memory, seen from a viewer's side.
#include "driver/src/driverlog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Plays the outside viewer: creates the section, reads and moves the tail.
class Viewer {
public:
    explicit Viewer(size_t size = kLogSectionSize)
    {
        // The process id and this counter keep names apart between test processes and between
        // viewers in one process.
        static std::atomic<int> n{0};
        m_name = "qvtest_log_" + std::to_string(getpid()) + "_" + std::to_string(n++);
        // O_EXCL makes an existing section of that name an error, and mode 0600 keeps other users
        // out, without which Log_Client would refuse the section.
        int fd = shm_open(("/" + m_name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(ftruncate(fd, off_t(size)), 0);
        m_size = size;
        // A new section is filled with zeros, so head and tail both start at 0 and the ring is
        // empty. The mapping outlives the close of the descriptor below.
        m_view = static_cast<uint8_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        close(fd);
    }
    ~Viewer()
    {
        munmap(m_view, m_size);
        shm_unlink(("/" + m_name).c_str());
    }
    const char* Name() const { return m_name.c_str(); }
    // Head is in bytes 0 and 1, tail in bytes 2 and 3, both with the low byte first.
    uint16_t Head() const { return uint16_t(m_view[0] | (m_view[1] << 8)); }
    uint16_t Tail() const { return uint16_t(m_view[2] | (m_view[3] << 8)); }
    void SetHead(uint16_t v) { m_view[0] = uint8_t(v); m_view[1] = uint8_t(v >> 8); }
    void SetTail(uint16_t v) { m_view[2] = uint8_t(v); m_view[3] = uint8_t(v >> 8); }
    uint8_t* Data() { return m_view + kLogDataOffset; }
    uint8_t* Raw() { return m_view; }
    uint32_t Word(int i) const
    {
        uint32_t v;
        // Copying the bytes avoids reading the mapping through a pointer of another type.
        memcpy(&v, m_view + kLogStatusOffset + 4 * i, 4);
        return v;
    }
    // Reads everything between tail and head, as the viewer would.
    std::string Drain()
    {
        std::string out;
        // Head may equal the ring size after a line that ends exactly at the ring's end. The
        // modulo turns that into 0; without it t, which wraps to 0, would never meet h and the
        // loop would not end.
        size_t t = Tail() % kLogRingSize, h = Head() % kLogRingSize;
        while (t != h) {
            out.push_back(char(Data()[t]));
            t = (t + 1) % kLogRingSize;
        }
        // Moving the tail up to the head marks the ring as empty and gives the space back to the
        // writer.
        SetTail(uint16_t(h));
        return out;
    }

private:
    std::string m_name;
    size_t m_size;
    uint8_t* m_view;
};

std::string Line(size_t n, char c = 'x') { return std::string(n, c); }

TEST(DriverLog, ASectionOthersMayChangeIsNotTaken)
{
    // Another user's section, or one that others may write (and shrink under
    // the mapping, which would end the driver's threads), is refused.
    {
        Viewer open;
        const int fd = shm_open(("/" + std::string(open.Name())).c_str(), O_RDWR, 0);
        ASSERT_GE(fd, 0);
        // The section still belongs to this user; only the write permission for others is new, so
        // that alone must cause the refusal.
        ASSERT_EQ(fchmod(fd, 0666), 0);
        close(fd);
        Log_Client log(open.Name());
        EXPECT_FALSE(log.IsOpened());
    }
    // The permission check above has already run by now; only the ownership check is skipped
    // without root.
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a section to another user needs root";
    Viewer foreign;
    const int fd = shm_open(("/" + std::string(foreign.Name())).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchown(fd, 65534, 65534), 0);
    close(fd);
    Log_Client log(foreign.Name());
    EXPECT_FALSE(log.IsOpened());
}

TEST(DriverLog, WithoutSectionNothingIsLogged)
{
    Log_Client log("qvtest_no_such_section");
    EXPECT_FALSE(log.IsOpened());
    // GetShared gives a usable pointer even without a section, so code that counts status words
    // needs no check of its own.
    ASSERT_NE(log.GetShared(), nullptr);
    log.Write("text");
    EXPECT_EQ(log.DroppedLines(), 0u);
    SetDriverLog(&log);
    print_message(0x201, "nothing %d", 1); // must simply return
    EXPECT_FALSE(DriverLogEnabled(0x201));
    // The driver log is a global pointer to a local object here, so it must be unset before log
    // goes out of scope.
    SetDriverLog(nullptr);
}

TEST(DriverLog, OpensZeroesStatusAndWritesLines)
{
    Viewer v;
    // The pattern makes the clearing visible, since a new section would hold zeros anyway.
    memset(v.Raw() + kLogStatusOffset, 0xAB, kStatusWords * 4);
    Log_Client log(v.Name());
    ASSERT_TRUE(log.IsOpened());
    EXPECT_EQ(v.Word(0), 0u);
    EXPECT_EQ(v.Word(38), 0u);
    StatusAdd(log.GetShared(), SW_SCANS, 3);
    EXPECT_EQ(v.Word(SW_SCANS), 3u);
    log.Write("hello");
    log.Write("world");
    EXPECT_EQ(v.Drain(), "hello\nworld\n");
    // Each line is stored with a line feed: 6 + 6 = 12 bytes. Draining moves only the tail, so the
    // head stays there.
    EXPECT_EQ(v.Head(), 12);
    EXPECT_EQ(v.Raw()[4], 0); // never written
}

TEST(DriverLog, RingWrapsAtItsEnd)
{
    struct Case {
        uint16_t head;
        size_t chars;
        uint16_t headAfter;
        size_t atEnd;
    };
    // 20 bytes at 4080: 11 at the end, 9 at the start; 11 bytes end exactly: head 4091
    for (Case c : {Case{4080, 19, 9, 11}, Case{4080, 10, 4091, 11}}) {
        Viewer v;
        // The head has to be set before Log_Client opens the section, because the client takes its
        // write position then and keeps its own from there on.
        v.SetHead(c.head);
        v.SetTail(c.head);
        Log_Client log(v.Name());
        std::string text = Line(c.chars, 'a');
        log.Write(text);
        EXPECT_EQ(v.Head(), c.headAfter);
        std::string all = text + "\n";
        EXPECT_EQ(std::string(reinterpret_cast<char*>(v.Data()) + c.head, c.atEnd), all.substr(0, c.atEnd));
        if (c.atEnd < all.size()) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(v.Data()), all.size() - c.atEnd), all.substr(c.atEnd));
        }
        // the next line continues at the start after head 4091
        log.Write("b");
        EXPECT_EQ(v.Head(), c.headAfter == 4091 ? 2 : c.headAfter + 2);
    }
}

TEST(DriverLog, FullRingDropsAndCountsTheLine)
{
    // fill 3834: a 256-byte line fits exactly (fill 4090); at 3835 it is dropped
    for (uint16_t fill : {uint16_t(3834), uint16_t(3835)}) {
        Viewer v;
        v.SetTail(100);
        v.SetHead(uint16_t((100 + fill) % kLogRingSize));
        Log_Client log(v.Name());
        uint16_t before = v.Head();
        log.Write(Line(255));
        if (fill == 3834) {
            EXPECT_NE(v.Head(), before);
            EXPECT_EQ(log.DroppedLines(), 0u);
        } else {
            EXPECT_EQ(v.Head(), before);
            EXPECT_EQ(log.DroppedLines(), 1u);
        }
    }
}

TEST(DriverLog, BadWordsFromTheViewerAreNotTrusted)
{
    Viewer v;
    v.SetHead(60000); // out of range: writing starts at 0
    Log_Client log(v.Name());
    v.SetTail(0);
    log.Write("abc");
    EXPECT_EQ(v.Head(), 4);
    // A tail beyond the ring: the line is dropped, nothing is written.
    v.SetTail(5000);
    log.Write("def");
    EXPECT_EQ(v.Head(), 4);
    EXPECT_EQ(log.DroppedLines(), 1u);
    // The viewer overwriting head does not move our write position.
    v.SetTail(4);
    v.SetHead(3000);
    log.Write("gh");
    // The three bytes of "gh" and its line feed start at the client's own position 4, so the head
    // becomes 7 and replaces the viewer's 3000.
    EXPECT_EQ(v.Head(), 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v.Data()) + 4, 3), "gh\n");
}

TEST(DriverLog, TooSmallSectionIsRefused)
{
    // 1000 bytes cannot hold the whole layout, and access beyond the section could end the
    // process.
    Viewer v(1000);
    Log_Client log(v.Name());
    EXPECT_FALSE(log.IsOpened());
}

TEST(DriverLog, PrintMessageStampsFiltersAndCuts)
{
    Viewer v;
    Log_Client log(v.Name());
    // The low bits of a message number are its level, so the mask drops them: 0x207 becomes 0x200.
    log.SetCategoryMask(0x200 | 0x7);
    EXPECT_EQ(log.GetCategoryMask(), 0x200);
    log.SetMaxLevel(5);
    SetDriverLog(&log);
    // 0x206 is in the enabled category but its level 6 is above 5; 0x106 is also in a category
    // that is off. Neither may leave a line, so the first line found below must be the SetError
    // one.
    print_message(0x206, "too verbose");
    print_message(0x106, "other category");
    print_message(0x203, "SetError n=%d Mod=%d %s", 3, 7, "x");
    print_message(0x201, "%s", Line(400).c_str());
    SetDriverLog(nullptr);
    std::string all = v.Drain();
    size_t lf = all.find('\n');
    ASSERT_NE(lf, std::string::npos);
    std::string first = all.substr(0, lf);
    // "HH:MM:SS.uuuuuu " then the text
    ASSERT_EQ(first.size(), 16 + std::string("SetError n=3 Mod=7 x").size());
    EXPECT_EQ(first[2], ':');
    EXPECT_EQ(first[5], ':');
    EXPECT_EQ(first[8], '.');
    EXPECT_EQ(first[15], ' ');
    EXPECT_EQ(first.substr(16), "SetError n=3 Mod=7 x");
    EXPECT_LT(std::stoi(first.substr(0, 2)), 24);
    std::string second = all.substr(lf + 1);
    // The limit of 255 characters includes the 16 of the time stamp, so 239 of the 400 remain.
    EXPECT_EQ(second.size(), 256u); // 255 characters and the line feed
    EXPECT_EQ(second.back(), '\n');
    log.SetMaxLevel(6);
    EXPECT_TRUE(log.IsEnabled(0x206));
    log.SetCategoryMask(0x100);
    EXPECT_FALSE(log.IsEnabled(0x206));
}

} // namespace
