// The module emulator as a user of quorv_emulator meets it: its options
// and their defaults (the same the program uses, cli.h), its commands on
// every module, the pace of its motion and its firmware version after an
// update, against the driver on the veth pair.
#include "cli.h"
#include "driver/src/firmwareupdate.h"
#include "realmachine/outputstage.h"
#include "tests/common/testutil.h"
#include "tests/driver/drivertestutil.h"
#include "tests/driver/firmwarefiles.h"
#include "tests/net/nethelper.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace nettest;
using drvtest::WaitFor;

// The default module of quorv_emulator at the test's address.
void AsStarted(int i, emu::ModuleConfig& c)
{
    c = emu::DefaultCommandLine().module;
    c.mac = ModuleMac(i);
}

TEST(EmulatorCommandLine, HelpSaysWhatEachOptionDoesAndItsDefault)
{
    const std::string help = emu::HelpText();
    struct Case {
        const char* option;
        bool hasDefault;
    } cases[] = {{"--if", false},     {"--netns", true}, {"--modules", true}, {"--rate", true},
                 {"--product", true}, {"--hw", true},    {"--sw", true},      {"--update-sw", true},
                 {"--inputs", true},  {"--drop", true},  {"--dup", true},     {"--reorder", true},
                 {"--delay", true},   {"--seed", true},  {"--seconds", true}, {"--help", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        std::istringstream lines(help);
        std::string line, found;
        while (std::getline(lines, line))
            if (line.rfind(std::string("  ") + c.option + " ", 0) == 0)
                found = line;
        ASSERT_FALSE(found.empty());
        // What it does: more than the option and its argument.
        EXPECT_GT(found.size(), std::string(c.option).size() + 20);
        if (c.hasDefault) {
            EXPECT_NE(found.find("default"), std::string::npos) << found;
        }
    }
    for (const char* command : {"module N", "press", "inputs WORD", "set BIT", "status", "quit"})
        EXPECT_NE(help.find(command), std::string::npos) << command;

    emu::CommandLine cli;
    std::string error;
    const char* help1[] = {"quorv_emulator", "--help"};
    ASSERT_TRUE(emu::ParseCommandLine(2, help1, cli, error));
    EXPECT_TRUE(cli.help);
    const char* bad[] = {"quorv_emulator", "--if", "x", "--rate", "fast"};
    EXPECT_FALSE(emu::ParseCommandLine(5, bad, cli, error));
    EXPECT_EQ(error, "bad value for --rate: fast");
    const char* none[] = {"quorv_emulator", "--rate", "100"};
    EXPECT_FALSE(emu::ParseCommandLine(3, none, cli, error));
    const char* ok[] = {"quorv_emulator", "--if", "qv0", "--modules", "3", "--sw", "Sw V1.30"};
    ASSERT_TRUE(emu::ParseCommandLine(7, ok, cli, error)) << error;
    EXPECT_EQ(cli.modules, 3);
    EXPECT_EQ(cli.module.software, "Sw V1.30");
    // The pace of the program's own stream: one position every cycle.
    EXPECT_DOUBLE_EQ(cli.module.consumeRate, 1.0 / OutputStage::Cycle);
}

// A second of motion (200 positions sent at once) takes a second on the
// default module, as the program plans it.
TEST_F(NetTest, TheDefaultModuleMovesInRealTime)
{
    StartEmulator(1, AsStarted);
    StartDriver();
    const uint32_t h = ScanAndOpen();
    const int n = int(1.0 / OutputStage::Cycle);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 1; i <= n; ++i) {
        int32_t v[3] = {i, 0, 0};
        int32_t cmd = 0;
        int level = 0;
        ASSERT_TRUE(driver->SendPosition(h, v, 3, &cmd, &level));
    }
    ASSERT_TRUE(WaitFor([&] { return emulator->Module(0).Counters().motionConsumed == uint64_t(n); }, 5000));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GT(took, 0.85);
    EXPECT_LT(took, 1.4);
    ASSERT_TRUE(driver->CloseModule(h));
}

// "module N" selects the module the input commands switch; each module
// reports its own word.
TEST_F(NetTest, EveryModulesInputsAreSwitchedByTheCommands)
{
    StartEmulator(2, AsStarted);
    emu::CommandShell shell(*emulator, 1u << emu::kCliEstopBit);
    StartDriver();
    uint32_t first = driver->ScanFirst();
    uint32_t second = driver->ScanNext(first);
    ASSERT_NE(second, 0u);
    ASSERT_TRUE(driver->OpenModule(first, 0));
    ASSERT_TRUE(driver->OpenModule(second, 0));
    bool quit = false;
    EXPECT_EQ(shell.Execute("module 2", quit), "module 2: inputs 0x00000002 (module 2)\n");
    EXPECT_EQ(shell.Execute("set 5", quit), "inputs 0x00000022 (module 2)\n");
    EXPECT_EQ(shell.Execute("press", quit), "inputs 0x00000020 (module 2)\n");
    EXPECT_EQ(shell.Execute("module 3", quit).rfind("unknown command", 0), 0u);
    auto inputs = [&](uint32_t h) {
        uint32_t word = 0;
        driver->SendNop(h);
        driver->Sync(h, true);
        EXPECT_TRUE(driver->GetInputs(h, &word));
        return word & 0xFFFFFF;
    };
    EXPECT_TRUE(WaitFor([&] { return inputs(second) == 0x20; }));
    EXPECT_EQ(inputs(first), 0x2u);
    EXPECT_EQ(shell.Execute("module 1", quit), "module 1: inputs 0x00000002 (module 1)\n");
    shell.Execute("inputs 0x81", quit);
    EXPECT_TRUE(WaitFor([&] { return inputs(first) == 0x81; }));
    EXPECT_EQ(inputs(second), 0x20u);
    const std::string status = shell.Execute("status", quit);
    EXPECT_EQ(status.rfind("module 1 \"CncVantu Morlane / Hw V1.10 / Sw V1.42\" inputs 0x00000081 outputs", 0), 0u)
        << status;
    EXPECT_TRUE(shell.Execute("quit", quit).empty());
    EXPECT_TRUE(quit);
}

// An update the module took changes the version it answers with: the one
// the image names, else the configured one; a rejected one changes nothing.
TEST_F(NetTest, AnAcceptedFirmwareUpdateChangesTheReportedVersion)
{
    qvtest::TempDir dir;
    StartEmulator(2, [](int i, emu::ModuleConfig& c) {
        AsStarted(i, c);
        c.software = "Sw V1.20";
        c.acceptUpdate = i == 1;
    });
    StartDriver();
    // An image that names its version.
    std::string file = drvtest::FirmwareFile(3);
    file.replace(1000, 8, "Sw V1.44");
    auto* p = reinterpret_cast<uint8_t*>(file.data());
    PutU32(p, FirmwareCrc32(0, p + 8, kFirmwareImageSize));
    const auto path = dir / "CncVantu V144.rom";
    qvtest::WriteFile(path, file);
    const auto plain = dir / "CncVantu V142.rom";
    qvtest::WriteFile(plain, drvtest::FirmwareFile(4));

    auto software = [&](int i) {
        driver->ScanFirst();
        ModuleDescription d;
        EXPECT_TRUE(driver->GetModuleInfo(MacToHandle(ToMac6(ModuleMac(i))), &d, sizeof d));
        return std::string(d.software);
    };
    auto update = [&](int i, const std::filesystem::path& rom) {
        driver->ScanFirst();
        ModuleDescription d;
        EXPECT_TRUE(driver->GetModuleInfo(MacToHandle(ToMac6(ModuleMac(i))), &d, sizeof d));
        FirmwareUpdate up(driver.get(), d);
        return up.RunUpdate(wxString::FromUTF8(rom.string()));
    };
    ASSERT_EQ(software(1), "Sw V1.20");
    ASSERT_TRUE(update(1, path));
    EXPECT_TRUE(WaitFor([&] { return emulator->Module(0).Software() == "Sw V1.44"; }));
    EXPECT_EQ(software(1), "Sw V1.44");
    ASSERT_TRUE(update(1, plain));
    EXPECT_TRUE(WaitFor([&] { return emulator->Module(0).Software() == "Sw V1.42"; }));
    EXPECT_EQ(software(1), "Sw V1.42");
    EXPECT_FALSE(update(2, path));
    EXPECT_EQ(software(2), "Sw V1.20");
}

// The program started with --netns (as the README starts it, from the
// machine's side): every one of its threads runs in that namespace, none
// stays in the one it was started in.
TEST(EmulatorProgram, WithNetnsEveryThreadRunsInThatNamespace)
{
    NetEnv env;
    std::string skip, failure;
    if (!GetNetEnv(env, skip, failure)) {
        if (!failure.empty())
            FAIL() << failure;
        GTEST_SKIP() << skip;
    }
    struct stat target {};
    ASSERT_EQ(stat(("/run/netns/" + env.moduleNs).c_str(), &target), 0) << env.moduleNs;
    // Its command input stays open while the test looks: at its end the
    // command reader's thread would end, perhaps before it was seen.
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, input[0], 0);
    posix_spawn_file_actions_addclose(&files, input[0]);
    posix_spawn_file_actions_addclose(&files, input[1]);
    std::string program = QV_EMULATOR_PROGRAM;
    std::vector<std::string> args = {program, "--if", env.moduleIf, "--netns", env.moduleNs, "--seconds", "20"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ), 0) << program;
    posix_spawn_file_actions_destroy(&files);
    close(input[0]);
    // Its threads once it serves (the network thread, the command reader).
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::set<std::string> outside;
    size_t threads = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            outside.clear();
            threads = 0;
            std::error_code ec;
            for (const auto& t : std::filesystem::directory_iterator(tasks, ec)) {
                struct stat ns {};
                if (stat((t.path() / "ns/net").c_str(), &ns) != 0)
                    continue;
                ++threads;
                if (ns.st_ino != target.st_ino)
                    outside.insert(t.path().filename().string());
            }
            return threads >= 3;
        },
        5000));
    EXPECT_GE(threads, 3u);
    EXPECT_TRUE(outside.empty()) << outside.size() << " of " << threads << " threads outside " << env.moduleNs;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(input[1]);
}

} // namespace
