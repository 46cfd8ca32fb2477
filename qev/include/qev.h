// SPDX-License-Identifier: LGPL-2.1-or-later
/*
 * qev.h - the device link library of the qev USB thermometer.
 *
 * The library finds the thermometers among the HID devices of the machine (USB manufacturer
 * string "solvek", product string "qev thermometer", compared ignoring case), gives each
 * connected thermometer a handle, announces thermometers that come and go, and moves byte
 * messages to and from a thermometer as HID reports. It knows nothing of the text protocol
 * spoken over it.
 *
 * Backends. QEV_BACKEND chooses the HID access when QevInit runs: the system's own (the
 * default: "hidraw" on Linux, libudev and /dev/hidraw*; "windows" on Windows, SetupAPI and
 * Hid.dll, loaded from the system folder at run time) or "sim" (the simulated HID bus of
 * libqevsim, qevsim.dll on Windows, whose virtual thermometers are listed in QEV_SIM_DEVICES
 * as comma-separated serial numbers).
 *
 * Handles. A QevHandle names one thermometer connection. 0 means none. Handles are drawn
 * from a process-wide counter (the first is 1) for every HID device object the library
 * creates, thermometer or not, and are never reused within a process, not even across
 * QevDeinit and QevInit. A thermometer that is unplugged and plugged in again gets a new,
 * higher handle.
 *
 * Threads. All exports are thread-safe. Handlers are called:
 *   - plug, unplug, enumerate: on the thread that called QevEnumerate, inside that call;
 *   - device-change: on the library's monitor thread, after the device list changed, with no
 *     lock of the library held; it may call QevEnumerate itself (a client without an event
 *     loop), or signal the program's own thread to do so. The monitor sees no further change
 *     until it returns;
 *   - data: on the read thread of the device, holding the library's instance lock (other
 *     exports wait until it returns, so it should be quick).
 * The library's locks are recursive, so a handler may call back into the library on its own
 * thread (a plug handler typically calls QevGetSerialNumber). A handler must not wait for
 * another thread that is itself inside the library.
 *
 * A device is waited for only by the calls that use it: QevSend, QevReceive,
 * QevFlushInputQueue and QevGetSerialNumber hold no library-wide lock while they talk to the
 * device, so a device that is slow to answer, never ends its answer, or stops taking output,
 * holds up no call on another handle, no QevEnumerate, QevIsHandleValid or
 * QevCheckoutBySerialNumber, and no hot-plug handling. Each output report must be taken by
 * the device within 1 s (the write limit), or QevSend gives up with QevTimeout: a USB write
 * that the kernel holds up (for up to its own 5 s) holds up no caller for longer. Calls on the
 * same handle from several threads are safe: one message's reports always go out together,
 * never mixed with another message's.
 *
 * Nodes. A thermometer's device node is opened once, when QevEnumerate announces it, and kept
 * until its handle is withdrawn (or QevDeinit); the HID devices that are not thermometers are
 * never opened, only looked up.
 *
 * Exclusive use. A process holds a thermometer from the first QevSend, QevReceive (size > 0),
 * QevFlushInputQueue or data path on its handle until QevEnumerate withdraws the handle or
 * QevDeinit: the library then holds an advisory flock(2) lock on the thermometer's node (the
 * Linux convention; `flock -n /dev/hidrawN true` fails meanwhile) or, on Windows, a handle
 * opened without sharing (the Windows convention: another program's open fails with a sharing
 * violation meanwhile), and discards the input that was queued before it took it. While another
 * process holds it, those calls answer QevDeviceBusy at once and send and read nothing; the handle
 * stays valid, and a data handler set meanwhile waits (recorded, delivering nothing) until a later
 * call takes the thermometer. So two programs never read each other's answers (the kernel hands
 * every reader of a node every input report). QevReceive with size 0 asks without taking anything
 * (see there).
 *
 * Unplug. The library notices an unplug from udev's events (on Windows: the arrival and
 * removal notifications of HID interfaces, heard by a hidden message-only window on the
 * monitor thread) and also from the node itself (a hang-up, or an error of a vanished device
 * on a read or write, such as ERROR_DEVICE_NOT_CONNECTED), so that a system without udevd
 * sees it too: the handle turns invalid at once and the library rescans, calling the
 * device-change handler as after an event.
 *
 * Stale handles. Linux gives a newly plugged device the lowest free node name, which can be
 * the one an unplugged thermometer had. The library checks that a node it opens still belongs
 * to the connection it listed, and before every write that the connection is still there; if
 * not, the handle behaves as unplugged from then on (the calls answer QevInvalidHandle) and
 * nothing is written.
 *
 * One device, one receiver: QevReceive and an armed data path on the same handle share the
 * device's input; the caller must not use both on one handle at the same time.
 *
 * Without an instance (before QevInit, after a failed QevInit, after QevDeinit) the
 * per-handle exports answer QevInvalidHandle (QevIsHandleValid: false,
 * QevCheckoutBySerialNumber: 0), QevEnumerate does nothing, and QevSetDataHandler only
 * records or removes the handler in the process-wide table.
 *
 * No export lets an exception out; an unexpected internal failure (memory exhausted, a
 * system call failing in an unforeseen way) is reported as QevApiError by the exports that
 * return a QevResult and as "nothing happened" by the others.
 */
#ifndef QEV_H
#define QEV_H

#include <stdbool.h>
#include <stdint.h>
#include <wchar.h>

#if defined(_WIN32)
/* qev.dll exports by name and by ordinal from its .def file (ordinals 1 to 14 in the order of
   this header's declarations, QevInit first). */
#if defined(QEV_BUILDING_LIBRARY)
#define QEV_API
#else
#define QEV_API __declspec(dllimport)
#endif
#elif defined(QEV_BUILDING_LIBRARY)
#define QEV_API __attribute__((visibility("default")))
#else
#define QEV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One thermometer known to the library; 0 means none. */
typedef int32_t QevHandle;

/* Result of QevSend, QevReceive, QevGetSerialNumber and QevFlushInputQueue. */
typedef int32_t QevResult;

enum {
    QevOk = 0,               /* success */
    QevInvalidHandle = 1,    /* the handle is not announced, or its device is gone */
    QevApiError = 2,         /* a system call failed, the device went away during the call,
                                or the device's report length is unusable (0 to 5 bytes) */
    QevInvalidParameter = 3, /* null buffer, zero count or zero time-out */
    QevTimeout = 4,          /* no input report arrived within the time-out */
    QevReceiveOverflow = 5,  /* the message was longer than the caller's buffer */
    QevFormatError = 6,      /* an input report declared more payload than a report carries */
    /* 7 to 9 are never used by the library: callers may extend the codes there. */
    QevDeviceBusy = 10,  /* another process holds the thermometer (see Exclusive use) */
    QevAccessDenied = 11 /* this user may not read and write the thermometer's node (it opened
                            query-only: strings only) */
};

/* Handlers. Each is a plain C function pointer. */
typedef void (*QevPlugHandler)(QevHandle handle);
typedef void (*QevUnplugHandler)(QevHandle handle);
/* Return false to stop the walk over the remaining handles. */
typedef bool (*QevEnumerateHandler)(QevHandle handle);
typedef void (*QevDeviceChangeHandler)(void);
/* payload is valid only during the call; length is the payload length of one input report. */
typedef void (*QevDataHandler)(QevHandle handle, const void* payload, int length);

/*
 * QevInit - creates the library instance: starts the chosen backend and its monitor thread
 * and takes a first inventory of the HID devices. No handler is called and no handle is
 * announced; handles appear with the first QevEnumerate.
 * Returns true when the instance exists afterwards. A second QevInit without QevDeinit
 * creates nothing and returns true. Returns false, leaving no instance, when the backend
 * cannot start (unknown QEV_BACKEND value, libudev unavailable, SetupApi.dll, Hid.dll or one
 * of their functions missing, a thread cannot be created).
 * Threads: any thread; not concurrently with QevDeinit.
 */
QEV_API bool QevInit(void);

/*
 * QevDeinit - destroys the instance: stops the monitor thread and every read thread,
 * closes all devices and releases the backend. The handler slots and the data-handler table
 * keep their contents, and the handle counter is not reset. Does nothing without an instance,
 * and nothing when called from inside a handler (the device-change handler included).
 * Threads: any thread, when no other export is running and no handler is being called.
 */
QEV_API void QevDeinit(void);

/*
 * QevIsHandleValid - true when the handle is announced and its thermometer is still
 * connected. Turns false as soon as the monitor thread has seen the device go, or a call
 * found its node taken over by another device (see Stale handles), before the next
 * QevEnumerate withdraws the handle.
 * Threads: any thread.
 */
QEV_API bool QevIsHandleValid(QevHandle handle);

/*
 * Handler setters - store the new handler (NULL removes it) with one atomic exchange and
 * return the previous one (NULL the first time). They need no instance, take no lock and
 * may be called at any time; the slots survive QevDeinit. A handler already running
 * finishes with the old pointer.
 * Threads: any thread, also from inside a handler.
 */
QEV_API QevPlugHandler QevSetPlugHandler(QevPlugHandler handler);
QEV_API QevUnplugHandler QevSetUnplugHandler(QevUnplugHandler handler);
QEV_API QevEnumerateHandler QevSetEnumerateHandler(QevEnumerateHandler handler);
QEV_API QevDeviceChangeHandler QevSetDeviceChangeHandler(QevDeviceChangeHandler handler);

/*
 * QevSetDataHandler - switches the data path of a handle on (handler not NULL) or off.
 * The handler is stored in the process-wide data-handler table whether or not the handle is
 * announced. While the handle is announced, its device connected and opened with read/write
 * access, a read thread hands the payload of every input report to the handler, unchanged
 * (0x04 is not looked for) and without the report header. A report that declares more payload
 * than a report carries is dropped, and so is a read shorter than the report header; a read
 * shorter than the payload length its header declares hands over only the bytes it holds.
 * A device opened query-only records the handler but never delivers. A handler stored for a
 * handle that is not announced yet takes effect when QevEnumerate announces it. A data path
 * takes the thermometer (see Exclusive use); while another process holds it, nothing is
 * delivered until a later call on the handle takes it. Replacing a handler restarts the read
 * thread; removing it, or QevEnumerate withdrawing the handle, stops it (and removes the
 * stored handler).
 * When QevSetDataHandler(h, NULL) returns, the old handler is not running and is never
 * called again for h.
 * Threads: any thread. Called from the handle's own read thread (a data handler switching
 * its own data path, which cannot wait for itself) it does nothing.
 */
QEV_API void QevSetDataHandler(QevHandle handle, QevDataHandler handler);

/*
 * QevEnumerate - brings the handle table up to date with the thermometers present:
 *  1. withdraws every handle whose thermometer is gone, from the highest handle to the
 *     lowest: its data path stops, its data-handler entry is removed, then the unplug
 *     handler is called with it;
 *  2. announces every new thermometer, from the lowest handle to the highest: the plug
 *     handler is called with its handle;
 *  3. calls the enumerate handler with every announced handle from the lowest up, stopping
 *     at the first false.
 * A thermometer that stays plugged in keeps its handle through any number of calls.
 * Threads: any thread (the handlers run on it), also the monitor thread inside the
 * device-change handler. Called from inside a plug, unplug, enumerate or data handler (the
 * tables are being walked, or a read thread would have to stop itself) it does nothing.
 */
QEV_API void QevEnumerate(void);

/*
 * QevCheckoutBySerialNumber - the lowest announced handle whose serial number equals
 * serial exactly (case counts). The empty string matches thermometers without a serial
 * number. Whether the device is still connected is not looked at.
 * Returns 0 when none matches, when serial is NULL, or without an instance.
 * Threads: any thread.
 */
QEV_API QevHandle QevCheckoutBySerialNumber(const wchar_t* serial);

/*
 * QevSend - sends size bytes to the thermometer, unchanged (no end byte is added), cut into
 * output reports of the device's report length L: each report carries report id 0, the
 * payload length (little-endian, 2 bytes), two zero bytes and up to L - 5 payload bytes,
 * padded with zeros.
 * Results, checked in this order:
 *   QevInvalidHandle     the handle is not announced or its device is gone (also when found
 *                        gone before the first report went out);
 *   QevInvalidParameter  data is NULL;
 *   QevOk                size <= 0 (nothing is written), or every report was written;
 *   QevDeviceBusy        another process holds the thermometer; nothing is written;
 *   QevAccessDenied      the node opened query-only; nothing is written;
 *   QevApiError          the report length is 0 to 5 bytes, or a write failed (later reports
 *                        are not sent);
 *   QevTimeout           the device did not take a report within the write limit (1 s); the
 *                        later reports are not sent, the one under way may still go out.
 * Threads: any thread. Waits only for this device (see Threads above): a send on the same
 * handle from another thread waits for this message while it goes on.
 */
QEV_API QevResult QevSend(QevHandle handle, const void* data, int size);

/*
 * QevReceive - waits for one message and copies it into buffer. Input reports are collected
 * until the last byte collected after appending a report's payload is 0x04; that byte is not
 * part of the message. A read shorter than the report header neither ends nor extends the
 * message; a read shorter than the payload length its header declares adds only the bytes it
 * holds. A message longer than size is still read to its end, so that its tail can never be
 * taken for the next message; its first size bytes are copied.
 * Time: timeout_ms is the longest wait for each report, and the whole receive ends at the
 * latest 2 * timeout_ms after it started (the total deadline), however the device spaces its
 * reports: a device that trickles bytes without ever ending its message cannot hold the call
 * longer. received (may be NULL) is set on return, once the checks have passed: to the
 * number of bytes copied, 0 on the paths that copy nothing.
 * The probe: with size <= 0 nothing is read and nothing is taken; the result says whether
 * the handle could be used now: QevOk, QevDeviceBusy (received = the holding process's id
 * where the system tells it, else 0; Windows never tells it) or QevAccessDenied (received = 0).
 * Results, checked in this order:
 *   QevInvalidHandle     the handle is not announced or its device is gone, also when its
 *                        node turned out to belong to another device (received is left
 *                        untouched);
 *   QevInvalidParameter  buffer is NULL or timeout_ms is 0 or negative;
 *   QevDeviceBusy        another process holds the thermometer; nothing is read;
 *   QevAccessDenied      the node opened query-only; nothing is read;
 *   QevOk                the probe found the handle usable, or a whole message arrived and
 *                        fitted;
 *   QevApiError          the report length is 0 to 5 bytes, a read failed, or the device
 *                        went away; nothing is copied;
 *   QevFormatError       a report declared more payload than L - 5 bytes; nothing is
 *                        copied;
 *   QevTimeout           no report arrived within timeout_ms, or the total deadline passed
 *                        before the message ended; the bytes collected so far are copied;
 *   QevReceiveOverflow   the message (or the part collected before a time-out) is longer
 *                        than size; its first size bytes are copied and the rest is
 *                        discarded.
 * Threads: any thread. Waits only for this device (see Threads above): other calls, data
 * delivery on other devices and the monitor's rescan go on meanwhile. A device that goes
 * away during a receive makes it return QevApiError.
 */
QEV_API QevResult QevReceive(QevHandle handle, void* buffer, int size, int timeout_ms,
                             int* received);

/*
 * QevGetSerialNumber - copies the thermometer's serial number into buffer: at most
 * count - 1 wchar_t units (UTF-32 on Linux, UTF-16 on Windows), then a terminating 0. A thermometer
 * without a serial number (none reported, the query failed, or the serial equals the device's
 * string at index 0) yields the empty string. Results: QevInvalidHandle (checked first),
 * QevInvalidParameter (buffer NULL or count <= 0), QevOk. Threads: any thread.
 */
QEV_API QevResult QevGetSerialNumber(QevHandle handle, wchar_t* buffer, int count);

/*
 * QevFlushInputQueue - discards every input report the device has already delivered and
 * not yet been read, on every channel of the device, so that a late answer can never be
 * taken for the next one.
 * Results: QevInvalidHandle, QevOk, QevDeviceBusy (another process holds the thermometer),
 * QevAccessDenied (the node opened query-only), QevApiError (the device cannot be reached).
 * Threads: any thread.
 */
QEV_API QevResult QevFlushInputQueue(QevHandle handle);

#ifdef __cplusplus
}
#endif

#endif /* QEV_H */
