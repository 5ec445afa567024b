#pragma once

#include "base/PortLinks.h"

#include <QString>

// The GNSS receiver of the 4G modem, driven with AT commands over the
// modem's USB serial port "/dev/ttyACM0" (115200 8N1, raw, reads that wait
// at most 0.1 s for their first byte). The port is file-level state: one
// descriptor and one busy flag, shared by every task. An operation that
// finds the flag set returns at once instead of waiting.
//
// The board-link hub runs each of the three operations at the end as a task
// of the global thread pool, so nothing here runs on the GUI thread.

// Opens the device for reading and writing, without a controlling terminal;
// reads and writes then block. -1 when it cannot be opened.
int uart_open(const char *path);
// uart_set; -1 when it fails, else 0.
int uart_init(int fd, int speed, int flowControl, int dataBits, int stopBits, int parity);
// Speed (115200, 19200, 9600, 4800, 2400, 1200 or 300; others keep the
// speed), flow control (0: none), 5 to 8 data bits, parity 'N', 'E', 'O' or
// 'S', 1 or 2 stop bits, raw mode; 0, or -1 when a value is not supported or
// the port refuses the settings.
int uart_set(int fd, int speed, int flowControl, int dataBits, int stopBits, int parity);
// Writes len bytes; on a short write the port's pending output is dropped
// and -1 returned, else len.
int uart_send(int fd, const char *data, int len);
int uart_close(int fd);

// Opens the port and starts the receiver (nothing when it is open already).
void gpsSerialInit();
// Stops the receiver and closes the port (nothing when it is closed).
void gpsSerialClose();
// One position query: the receiver's answer, empty when the port is closed
// or busy or nothing came within the read's wait.
QString readSerialData();
// The position task: one query, and an answer that carries the position
// ("CGPSINFO", not the receiver's own "CGNSSINFO" report) goes to the server
// platform (links.sendToServer) as KespGPS with its line ends and "OK"
// taken out.
void gpsReportPosition(const PortLinks &links);
