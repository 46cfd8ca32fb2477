// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/device/device_access.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// A sysfs tree with hidraw class entries linked to USB devices, and a /dev folder.
class FakeSysfs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root_ = folder_.path();
        fs::create_directories(sys() / "class" / "hidraw");
        fs::create_directories(dev());
    }
    void TearDown() override
    {
        // A node a test made unreadable must not keep the folder from going.
        for (const auto& entry : fs::recursive_directory_iterator(root_))
            if (!entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }

    fs::path sys() const { return root_ / "sys"; }
    fs::path dev() const { return root_ / "dev"; }

    // A USB device folder with the given strings (none written when empty).
    fs::path usbDevice(const std::string& name, const std::string& manufacturer,
                       const std::string& product)
    {
        const fs::path dir = sys() / "devices" / "pci0000:00" / "usb1" / name;
        fs::create_directories(dir);
        if (!manufacturer.empty()) writeFile(dir / "manufacturer", manufacturer);
        if (!product.empty()) writeFile(dir / "product", product);
        return dir;
    }

    // hidrawN below `parent` (interface and HID device folders between), its class entry,
    // and its /dev node.
    void hidraw(const std::string& node, const fs::path& parent, bool deviceLink = true)
    {
        const fs::path hid = parent / (parent.filename().string() + ":1.0") / ("0003:" + node);
        const fs::path dir = hid / "hidraw" / node;
        fs::create_directories(dir);
        if (deviceLink) fs::create_symlink(hid, dir / "device");
        fs::create_symlink(dir, sys() / "class" / "hidraw" / node);
        writeFile(dev() / node, "");
    }

    TempDir folder_;
    fs::path root_;
};

TEST_F(FakeSysfs, FindsThermometerNodesByTheirUsbStrings)
{
    hidraw("hidraw0", usbDevice("1-1", "Solvek\n", "QEV Thermometer\n"));
    // The library's rule: the case of letters may differ, white space may not.
    hidraw("hidraw5", usbDevice("1-7", "solvek", "  qev thermometer\n"));
    hidraw("hidraw1", usbDevice("1-2", "Logitech", "USB Receiver"));
    hidraw("hidraw2", usbDevice("1-3", "solvek", "other product"));
    hidraw("hidraw3", usbDevice("1-4", "solvek", "qev thermometer"), /*deviceLink=*/false);
    hidraw("hidraw10", usbDevice("1-5", "solvek", "qev thermometer"));
    // The nearest folder with a product decides, not a thermometer further up.
    const fs::path hub = usbDevice("1-6", "solvek", "qev thermometer");
    fs::create_directories(hub / "1-6.1");
    writeFile(hub / "1-6.1" / "product", "Keyboard");
    hidraw("hidraw4", hub / "1-6.1");
    fs::create_directories(sys() / "class" / "hidraw" / "notes");

    EXPECT_EQ(core::thermometerHidrawNodes(sys(), dev()),
              (std::vector<fs::path>{dev() / "hidraw0", dev() / "hidraw10"}));
}

TEST_F(FakeSysfs, NothingWithoutSysfsOrWithoutNode)
{
    EXPECT_TRUE(core::thermometerHidrawNodes(root_ / "missing", dev()).empty());
    hidraw("hidraw0", usbDevice("1-1", "solvek", "qev thermometer"));
    fs::remove(dev() / "hidraw0");
    // A node that does not exist is no permission problem.
    EXPECT_EQ(core::thermometerHidrawNodes(sys(), dev()).size(), 1u);
    EXPECT_TRUE(core::inaccessibleThermometerNodes(sys(), dev()).empty());
}

TEST_F(FakeSysfs, ReportsNodesThisUserCannotOpen)
{
    hidraw("hidraw0", usbDevice("1-1", "solvek", "qev thermometer"));
    hidraw("hidraw1", usbDevice("1-2", "solvek", "qev thermometer"));
    EXPECT_TRUE(core::inaccessibleThermometerNodes(sys(), dev()).empty());
    if (::geteuid() == 0) GTEST_SKIP() << "root may open any node";
    ::chmod((dev() / "hidraw1").c_str(), 0);
    EXPECT_EQ(core::inaccessibleThermometerNodes(sys(), dev()),
              std::vector<fs::path>{dev() / "hidraw1"});
}

TEST_F(FakeSysfs, NodesCarryTheirUsbStrings)
{
    const fs::path device = usbDevice("1-1", "Solvek\n", "QEV Thermometer\n");
    writeFile(device / "serial", "QEV00417\n");
    writeFile(device / "bcdDevice", "0207\n");
    hidraw("hidraw3", device);
    hidraw("hidraw1", usbDevice("1-2", "solvek", "qev thermometer"));
    hidraw("hidraw2", usbDevice("1-3", "Logitech", "USB Receiver"));

    const auto nodes = core::thermometerNodes(sys(), dev());
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].node, dev() / "hidraw1");
    EXPECT_EQ(nodes[0].serial, "");
    EXPECT_EQ(nodes[1].node, dev() / "hidraw3");
    EXPECT_EQ(nodes[1].manufacturer, "Solvek");
    EXPECT_EQ(nodes[1].product, "QEV Thermometer");
    EXPECT_EQ(nodes[1].serial, "QEV00417");
    EXPECT_EQ(nodes[1].release, 0x0207u);
    EXPECT_EQ(nodes[0].release, 0u);
    EXPECT_EQ(core::thermometerRelease("QEV00417", sys(), dev()), 0x0207u);
    EXPECT_EQ(core::thermometerRelease("QEV00532", sys(), dev()), 0u);
    EXPECT_TRUE(core::mayOpen(nodes[1].node));
    EXPECT_TRUE(core::mayOpen(dev() / "gone")) << "a missing node is no permission problem";
}

}  // namespace
