/*
 * Builds the lines that a recording driver's trace is expected to hold by stacking small shapes: a
 * link-mode select goes into a command, and a command goes into a setting or a query. The builders
 * keep no state and touch no driver, so tests can nest and join their results in any order. The
 * last three functions go the other way and turn what a driver recorded into hex text, bytes or a
 * trace for the comparison.
 */
#include "tests/kit/wire_trace.h"

#include <gtest/gtest.h>

#include <array>

namespace scope::test {
namespace {

// The repeated byte of each link-mode pattern, by mode 1 to 6.
constexpr std::array<uint8_t, 6> kLinkModeBytes{0x03, 0x0A, 0x09, 0x01, 0x02, 0x08};

// `more` has to be another vector than `lines`: inserting a vector's own range into itself is
// undefined.
void append(Lines &lines, const Lines &more) {
    lines.insert(lines.end(), more.begin(), more.end());
}

}  // namespace

std::string_view sizeAnswer(bool highSpeed) { return highSpeed ? kHighSpeed : kFullSpeed; }

std::string openLine(unsigned unit) { return "open " + devicePath(unit); }

std::string linkModeLine(unsigned mode) {
    // Mode 0 wraps round to a huge index, so at() throws for it just as for modes above 6.
    const uint8_t code = kLinkModeBytes.at(mode - 1);
    return "vendor out B3 0000: " + hexBytes({0x0F, code, code, code, 0, 0, 0, 0, 0, 0});
}

std::string sizeQueryLine(std::string_view answer) {
    return "vendor in B2 0000: " + std::string(answer);
}

Lines linkModeSelect(unsigned unit, unsigned mode, std::string_view answer) {
    return {openLine(unit), linkModeLine(mode), sizeQueryLine(answer), "close"};
}

Lines commandShape(unsigned unit, const std::string &packet, std::string_view answer,
                   const Lines &whileOpen) {
    Lines lines = linkModeSelect(unit, 1, answer);
    append(lines, {openLine(unit), "write " + packet});
    append(lines, whileOpen);
    lines.push_back("close");
    return lines;
}

Lines settingShape(unsigned unit, const std::string &packet, bool linkMode4,
                   std::string_view answer) {
    return commandShape(unit, packet, answer,
                        linkMode4 ? linkModeSelect(unit, 4, answer) : Lines{});
}

Lines queryShape(unsigned unit, const std::string &request, std::size_t reads, uint32_t size,
                 std::string_view answer) {
    Lines lines = commandShape(unit, request, answer);
    append(lines, {openLine(unit), sizeQueryLine(answer), "close", openLine(unit)});
    lines.insert(lines.end(), reads, "read " + std::to_string(size));
    lines.push_back("close");
    return lines;
}

Lines memoryRecordShape(unsigned unit, const Lines &requests) {
    Lines lines{openLine(unit)};
    append(lines, requests);
    lines.push_back("close");
    return lines;
}

Lines joined(std::initializer_list<Lines> parts) {
    Lines lines;
    for (const Lines &part : parts) append(lines, part);
    return lines;
}

std::string hexLittleEndian(uint32_t value, std::size_t bytes) {
    std::vector<uint8_t> packet;
    // Shifting a 32-bit value by 32 or more is undefined, so bytes past the fourth are given as 0:
    // 0x1234 in 5 bytes is 34 12 00 00 00.
    for (std::size_t i = 0; i < bytes; ++i)
        packet.push_back(static_cast<uint8_t>(i < sizeof value ? value >> (8 * i) : 0));
    return hexBytes(packet);
}

std::vector<std::string> writtenPackets(const RecordingDriver &driver) {
    std::vector<std::string> packets;
    for (const auto &packet : driver.bulkWrites()) packets.push_back(hexBytes(packet));
    return packets;
}

std::vector<uint8_t> onlyWrite(const RecordingDriver &driver) {
    const auto writes = driver.bulkWrites();
    // A wrong count is recorded without leaving the function, so an empty list still needs an
    // answer of its own below.
    EXPECT_EQ(writes.size(), 1u);
    return writes.empty() ? std::vector<uint8_t>{} : writes[0];
}

Lines traceOf(const std::function<void()> &call) {
    RecordingDriver driver;
    driver.setHighSpeed(true);
    call();
    return driver.trace();
}

}  // namespace scope::test
