// SPDX-License-Identifier: GPL-3.0-or-later
// The udev rule that gives the user access to a thermometer's node, as udevd applies it:
// `udevadm test` against emulated hidraw devices (umockdev), in a private mount namespace whose
// rules folders hold this rule alone. The rule must take what the library takes for a
// thermometer (the strings compared ignoring the case of letters) and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "hidraw_testbed.h"
#include "test_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using qev_test::HidDeviceSpec;
using qev_test::HidrawTestbed;

// Binds the rule's folder over /etc/udev/rules.d and an empty one over every other rules
// folder, then runs udevadm test for the device ($3).
constexpr const char* isolatedTest = R"(set -e
mount --bind "$1" /etc/udev/rules.d
for folder in /run/udev/rules.d /usr/local/lib/udev/rules.d /usr/lib/udev/rules.d \
              /lib/udev/rules.d; do
  if [ -d "$folder" ]; then mount --bind "$2" "$folder"; fi
done
exec udevadm test --action=add "$3"
)";

struct Outcome
{
    int exitCode = -1;
    std::string output;
};

class UdevRule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto why = HidrawTestbed::unavailableReason()) GTEST_SKIP() << *why;
        ASSERT_FALSE(dir_.path().empty());
        fs::create_directories(dir_.path() / "rules");
        fs::create_directories(dir_.path() / "empty");
        fs::copy_file(QEV_UDEV_RULE, dir_.path() / "rules" / "70-qev-thermometer.rules");
        bed_ = std::make_unique<HidrawTestbed>();
    }

    void TearDown() override { bed_.reset(); }

    // udevadm test for the class device at `syspath`, the testbed reaching it through the
    // environment (UMOCKDEV_DIR, LD_PRELOAD).
    Outcome udevadmTest(const std::string& syspath)
    {
        std::vector<std::string> argv = {"unshare", "--mount"};
        // Without root, a user namespace of its own grants the bind mounts.
        if (::geteuid() != 0) argv.push_back("--map-root-user");
        argv.insert(argv.end(), {"sh", "-c", isolatedTest, "sh", (dir_.path() / "rules").string(),
                                 (dir_.path() / "empty").string(), syspath});
        std::vector<char*> argp;
        for (auto& a : argv) argp.push_back(a.data());
        argp.push_back(nullptr);
        const auto output = (dir_.path() / "output").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, "unshare", &actions, nullptr, argp.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        Outcome run;
        int status = 0;
        if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
        run.output = readFile(output);
        return run;
    }

    TempDir dir_;
    std::unique_ptr<HidrawTestbed> bed_;
};

// Whether udevadm test reports the rule's MODE applied ("...rules:N MODE 0660").
bool appliedMode(const std::string& output)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.find("70-qev-thermometer.rules:") != std::string::npos &&
            line.find(" MODE 0660") != std::string::npos)
            return true;
    return false;
}

HidDeviceSpec thermometerNamed(std::string manufacturer, std::string product)
{
    HidDeviceSpec spec;
    spec.manufacturer = std::move(manufacturer);
    spec.product = std::move(product);
    spec.serial = "R1";
    return spec;
}

TEST_F(UdevRule, GivesAccessToWhatTheLibraryTakesForAThermometerAndToNothingElse)
{
    struct Case
    {
        std::string name;
        HidDeviceSpec spec;
        bool thermometer;
    };
    const std::vector<Case> cases = {
        {"lower case", thermometerNamed("solvek", "qev thermometer"), true},
        {"as a device may spell it", thermometerNamed("Solvek", "QEV Thermometer"), true},
        {"upper case", thermometerNamed("SOLVEK", "QEV THERMOMETER"), true},
        {"another product", thermometerNamed("solvek", "qev thermometers"), false},
        {"another maker", thermometerNamed("solvekk", "qev thermometer"), false},
        {"a keyboard", qev_test::keyboard(), false},
    };
    for (const auto& c : cases) bed_->plug(c.name, c.spec);

    const Outcome probe = udevadmTest(bed_->sysfsPath(cases.front().name));
    if (probe.exitCode != 0 && probe.output.find("Reading rules file") == std::string::npos)
        GTEST_SKIP() << "no private mount namespace for udevadm test here: " << probe.output;

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = udevadmTest(bed_->sysfsPath(c.name));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("Reading rules file: /etc/udev/rules.d/70-qev-thermometer.rules"),
                  std::string::npos)
            << run.output;
        const bool uaccess = run.output.find("CURRENT_TAGS=:uaccess:") != std::string::npos;
        EXPECT_EQ(uaccess, c.thermometer) << run.output;
        EXPECT_EQ(appliedMode(run.output), c.thermometer) << run.output;
    }
}

}  // namespace
