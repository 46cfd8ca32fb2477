// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/device/thermometer_access.h"

#include "core/device/device_access.h"

namespace core {

ThermometerAccess thermometerAccess(QevHandle handle)
{
    char probe[1];
    int holder = 0;
    ThermometerAccess access;
    switch (QevReceive(handle, probe, 0, 1, &holder)) {
        case QevOk:
            access.state = ThermometerAccess::Usable;
            break;
        case QevDeviceBusy:
            access.state = ThermometerAccess::Busy;
            access.holder = holder > 0 ? holder : 0;
            if (access.holder != 0) access.holderName = processName(access.holder);
            break;
        case QevAccessDenied:
            access.state = ThermometerAccess::NoAccess;
            break;
        default:
            access.state = ThermometerAccess::Gone;
    }
    return access;
}

std::string describeHolder(const ThermometerAccess& access)
{
    if (access.holder == 0) return {};
    const std::string pid = "pid " + std::to_string(access.holder);
    return access.holderName.empty() ? pid : access.holderName + ", " + pid;
}

}  // namespace core
