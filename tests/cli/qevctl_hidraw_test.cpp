// SPDX-License-Identifier: GPL-3.0-or-later
// qevctl against emulated hidraw thermometers (umockdev), run as a user without privileges: a
// thermometer whose node refuses the user is listed "no access" with the udev fix, from the
// node the library opened, and a command on it ends at once with exit 2 and the fix. When the
// suite runs as root (which opens any node), qevctl runs as nobody (setpriv), from a copy that
// nobody may execute wherever the build lies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hidraw_testbed.h"
#include "test_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using qev_test::HidrawTestbed;

constexpr int nobody = 65534;

struct Outcome
{
    int exitCode = -1;
    std::string out, err;
};

class QevctlHidraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto why = HidrawTestbed::unavailableReason()) GTEST_SKIP() << *why;
        ASSERT_FALSE(dir_.path().empty());
        ::unsetenv("QEV_BACKEND");
        bed_ = std::make_unique<HidrawTestbed>();
        installCopy();
    }

    void TearDown() override { bed_.reset(); }

    // qevctl and its two libraries in a folder everybody may read, as the build tree would be
    // installed.
    void installCopy()
    {
        const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
        for (const char* folder : {"bin", "lib", "lib/qevgraph", "out"})
            fs::create_directories(dir_.path() / folder);
        fs::copy_file(QEVCTL_PATH, dir_.path() / "bin" / "qevctl");
        fs::copy_file(QEV_LIBRARY_PATH, dir_.path() / "lib" / QEV_LIBRARY_SONAME);
        fs::copy_file(QEVSIM_LIBRARY_PATH,
                      dir_.path() / "lib" / "qevgraph" / QEVSIM_LIBRARY_SONAME);
        for (const auto& entry : fs::recursive_directory_iterator(dir_.path()))
            fs::permissions(entry.path(), open);
        fs::permissions(dir_.path(), open);
    }

    // Runs the copy with `args` as a user without privileges.
    Outcome qevctl(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv;
        if (::geteuid() == 0)
            argv = {"setpriv", "--reuid=" + std::to_string(nobody),
                    "--regid=" + std::to_string(nobody), "--clear-groups"};
        argv.push_back((dir_.path() / "bin" / "qevctl").string());
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argp;
        for (auto& a : argv) argp.push_back(a.data());
        argp.push_back(nullptr);

        // The testbed reaches the child through the environment (UMOCKDEV_DIR, LD_PRELOAD).
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("LD_LIBRARY_PATH=", 0) != 0) env.emplace_back(*e);
        env.push_back("LD_LIBRARY_PATH=" + (dir_.path() / "lib").string() + ":" +
                      (dir_.path() / "lib" / "qevgraph").string());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        const auto out = (dir_.path() / "out" / "stdout").string();
        const auto err = (dir_.path() / "out" / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = -1;
        const int spawned =
            posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        Outcome run;
        EXPECT_EQ(spawned, 0);
        int status = 0;
        if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
        run.out = readFile(out);
        run.err = readFile(err);
        return run;
    }

    TempDir dir_;
    std::unique_ptr<HidrawTestbed> bed_;
};

TEST_F(QevctlHidraw, ThermometerRefusingThisUserIsListedWithTheFixAndRefusedAtOnce)
{
    ASSERT_EQ(bed_->plugThermometer("OPEN1"), "/dev/hidraw0");
    ASSERT_EQ(bed_->plugThermometer("SHUT1"), "/dev/hidraw1");
    bed_->setChat("OPEN1", {{"tr", "22.4512 108.75412 23.0109 108.95801"}});
    bed_->refuseAccess("SHUT1");
    bed_->shareWithOtherUsers();

    const Outcome whoami = qevctl({"--version"});
    ASSERT_EQ(whoami.exitCode, 0) << whoami.err;

    const Outcome list = qevctl({"list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out,
              "OPEN1\tsolvek\tqev thermometer\t/dev/hidraw0\tok\n"
              "SHUT1\tsolvek\tqev thermometer\t/dev/hidraw1\tno access\n");
    EXPECT_NE(list.err.find("70-qev-thermometer.rules"), std::string::npos) << list.err;
    EXPECT_NE(list.err.find("udevadm control --reload"), std::string::npos) << list.err;

    const Outcome json = qevctl({"--json", "list"});
    EXPECT_NE(json.out.find("\"serial\":\"SHUT1\",\"manufacturer\":\"solvek\",\"product\":\"qev "
                            "thermometer\",\"node\":\"/dev/hidraw1\",\"accessible\":false"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"serial\":\"OPEN1\",\"manufacturer\":\"solvek\",\"product\":\"qev "
                            "thermometer\",\"node\":\"/dev/hidraw0\",\"accessible\":true"),
              std::string::npos)
        << json.out;

    const Outcome refused = qevctl({"-d", "SHUT1", "measure", "-n", "1"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.out.empty()) << refused.out;
    EXPECT_NE(refused.err.find("may not read and write the thermometer SHUT1 (/dev/hidraw1)"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("udevadm control --reload"), std::string::npos) << refused.err;
    EXPECT_TRUE(bed_->writtenReports("SHUT1").empty());

    // As a .qev line: the only command the peer answers is the measurement.
    const Outcome measured =
        qevctl({"-d", "OPEN1", "measure", "-n", "1", "-i", "0", "--format", "qev"});
    EXPECT_EQ(measured.exitCode, 0) << measured.err;
    EXPECT_NE(measured.out.find("22.4512"), std::string::npos) << measured.out;
}

}  // namespace
