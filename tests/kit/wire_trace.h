#pragma once
// The trace lines (Event::describe()) that the device link's call shapes
// leave behind, so that a test states what it expects by shape and packet,
// and the picks and hex formatting that tests of packets share.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/kit/recording_driver.h"

namespace scope::test {

using Lines = std::vector<std::string>;

// The transfer-size answer as a trace shows it.
inline constexpr std::string_view kHighSpeed = "01";  // after setHighSpeed(true)
inline constexpr std::string_view kFullSpeed = "00";  // after setHighSpeed(false)
inline constexpr std::string_view kNoAnswer = "";     // nothing scripted
std::string_view sizeAnswer(bool highSpeed);

std::string openLine(unsigned unit);      // open \\.\ORVEX-2
std::string linkModeLine(unsigned mode);  // vendor out B3 0000: 0f 03 03 03 00 00 00 00 00 00
std::string sizeQueryLine(std::string_view answer = kHighSpeed);  // vendor in B2 0000: 01

// A link-mode select on a handle of its own: the pattern, then the size query.
Lines linkModeSelect(unsigned unit, unsigned mode = 1, std::string_view answer = kHighSpeed);

// Link mode 1, then the packet on a second handle; `whileOpen` comes before
// that handle closes.
Lines commandShape(unsigned unit, const std::string &packet, std::string_view answer = kHighSpeed,
                   const Lines &whileOpen = {});

// A timebase setting: the command shape, with link mode 4 selected while the
// command's handle is open when `linkMode4` (the timebases from 25 on).
Lines settingShape(unsigned unit, const std::string &packet, bool linkMode4,
                   std::string_view answer = kHighSpeed);

// The command shape of `request`, the size query on a handle of its own,
// then `reads` bulk reads of `size` bytes on a fourth.
Lines queryShape(unsigned unit, const std::string &request, std::size_t reads, uint32_t size,
                 std::string_view answer = kHighSpeed);

// The vendor requests on one handle, without a link-mode select.
Lines memoryRecordShape(unsigned unit, const Lines &requests);

Lines joined(std::initializer_list<Lines> parts);

// The low `bytes` bytes of `value` as a packet shows them, low byte first.
std::string hexLittleEndian(uint32_t value, std::size_t bytes);

// Every packet written, in hex, in order.
std::vector<std::string> writtenPackets(const RecordingDriver &driver);
// The one packet written; a failure of the test when there was not exactly one.
std::vector<uint8_t> onlyWrite(const RecordingDriver &driver);

// The full trace that `call` leaves on a fresh recording driver that answers
// the size query for 512-byte reads.
Lines traceOf(const std::function<void()> &call);

}  // namespace scope::test
