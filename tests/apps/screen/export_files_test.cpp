// Exports: the .npz archive is a zip of stored .npy entries whose headers,
// sizes and CRCs a zip reader checks; the CSV's "#" lines carry the time,
// the rate, the unit, the probes and the setup, which reads back whole.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "apps/screen/export_metadata.h"
#include "apps/screen/npz_writer.h"

namespace {

// These tests build exports in memory or in a temporary CSV file and check them at byte or line
// level. The archive bytes go through unzip, which follows the directory at the end of the zip
// back to each entry, and parseNpy then splits an entry into its header text and raw data. The
// little-endian readers index with at(), so an offset past the end throws and fails the test
// instead of reading stray memory. The metadata tests share sampleInfo, whose fixed time, rate and
// probes make the expected strings constant.
uint32_t le16(const std::vector<uint8_t> &b, std::size_t at) {
    return uint32_t{b.at(at)} | uint32_t{b.at(at + 1)} << 8;
}
uint32_t le32(const std::vector<uint8_t> &b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

// The entries of a zip archive by name, read through its central directory
// as a zip reader does, each checked against its local header and its CRC.
std::map<std::string, std::vector<uint8_t>> unzip(const std::vector<uint8_t> &zip) {
    // Entries are keyed by name, so a name written twice collapses into one and shows up as a
    // wrong entry count in the caller.
    std::map<std::string, std::vector<uint8_t>> entries;
    // The end record is 22 bytes when no archive comment follows it, so it is looked for at
    // exactly that distance from the end. An archive with a trailing comment would fail the
    // signature check below.
    const std::size_t end = zip.size() - 22;
    EXPECT_EQ(le32(zip, end), 0x06054b50u);
    const uint32_t count = le16(zip, end + 10);
    std::size_t at = le32(zip, end + 16);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(le32(zip, at), 0x02014b50u);
        EXPECT_EQ(le16(zip, at + 10), 0u);  // stored
        const uint32_t crc = le32(zip, at + 16), size = le32(zip, at + 20);
        // Stored entries are not compressed, so the packed and unpacked sizes must agree. The one
        // size then serves to cut out the data.
        EXPECT_EQ(le32(zip, at + 24), size);
        const uint32_t nameLength = le16(zip, at + 28), local = le32(zip, at + 42);
        const std::string name(zip.begin() + static_cast<long>(at + 46),
                               zip.begin() + static_cast<long>(at + 46 + nameLength));
        EXPECT_EQ(le32(zip, local), 0x04034b50u);
        EXPECT_EQ(le32(zip, local + 14), crc);
        // The data starts after the fixed 30 bytes of the local header, its name and its extra
        // field. The lengths come from the local header itself, because its extra field may differ
        // in length from the directory's.
        const std::size_t data = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
        std::vector<uint8_t> bytes(zip.begin() + static_cast<long>(data),
                                   zip.begin() + static_cast<long>(data + size));
        EXPECT_EQ(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())), crc) << name;
        entries[name] = std::move(bytes);
        // A directory record is 46 fixed bytes followed by the name, the extra field and a
        // comment. Leaving out either of the last two would put the next signature check at the
        // wrong place.
        at += 46 + nameLength + le16(zip, at + 30) + le16(zip, at + 32);
    }
    return entries;
}

struct Npy {
    std::string header;
    std::vector<uint8_t> data;
};
// Splits a version 1.0 .npy file: 8 bytes of magic and version, a 16-bit header length, the
// header, then the data. With a length of 118 the data would start at 10 + 118 = 128, a multiple
// of 64, and the header's last byte, at 9 + 118 = 127, must be the newline.
Npy parseNpy(const std::vector<uint8_t> &file) {
    EXPECT_EQ(std::memcmp(file.data(), "\x93NUMPY\x01\x00", 8), 0);
    const uint32_t length = le16(file, 8);
    EXPECT_EQ((10 + length) % 64, 0u);  // numpy's alignment of the data
    EXPECT_EQ(file.at(9 + length), '\n');
    return {std::string(file.begin() + 10, file.begin() + 10 + length),
            std::vector<uint8_t>(file.begin() + 10 + length, file.end())};
}

TEST(NpzWriter, StoresEachArrayAsNumpyReadsIt) {
    demo::NpzWriter npz;
    const double volts[] = {-1.5, 0.0, 2.25};
    const uint16_t samples[] = {0, 255, 0x1234};
    const int64_t index[] = {0, -2};
    npz.add("ch1_volts", volts);
    npz.add("ch1_samples", samples);
    npz.add("index", index);
    // The text is 7 ASCII characters and one accented letter of two UTF-8 bytes. Each of those
    // bytes counts as a character, which gives the 9 in '<U9' and 9 * 4 = 36 bytes of data.
    npz.addText("metadata", "{\"a\":1}\xc3\xa9");
    const auto entries = unzip(npz.bytes());
    ASSERT_EQ(entries.size(), 4u);
    const Npy i8 = parseNpy(entries.at("index.npy"));
    EXPECT_NE(i8.header.find("'descr': '<i8', 'fortran_order': False, 'shape': (2,)"),
              std::string::npos);
    // Eight bytes for each value, lowest byte first: -2 is FE followed by seven FF, so a lost sign
    // extension would show.
    EXPECT_EQ(i8.data, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF}));

    const Npy f8 = parseNpy(entries.at("ch1_volts.npy"));
    EXPECT_EQ(f8.header.rfind("{'descr': '<f8', 'fortran_order': False, 'shape': (3,), }", 0), 0u);
    ASSERT_EQ(f8.data.size(), 24u);
    double last = 0;
    std::memcpy(&last, f8.data.data() + 16, 8);  // the test host is little-endian
    EXPECT_EQ(last, 2.25);

    const Npy u2 = parseNpy(entries.at("ch1_samples.npy"));
    EXPECT_NE(u2.header.find("'descr': '<u2'"), std::string::npos);
    EXPECT_EQ(u2.data, (std::vector<uint8_t>{0, 0, 255, 0, 0x34, 0x12}));

    // Text: a 0-d array of UTF-32 code points, a byte beyond ASCII as '?'.
    const Npy text = parseNpy(entries.at("metadata.npy"));
    EXPECT_NE(text.header.find("'descr': '<U9', 'fortran_order': False, 'shape': ()"),
              std::string::npos);
    ASSERT_EQ(text.data.size(), 36u);
    EXPECT_EQ(text.data[0], '{');
    // Character 7, the first byte of the accented letter, starts at 7 * 4 = 28.
    EXPECT_EQ(text.data[28], '?');
    EXPECT_EQ(text.data[29], 0);
}

demo::ExportInfo sampleInfo() {
    demo::ExportInfo info;
    // The two factors differ, so exchanged channels would show in the "# probes" line.
    info.setup.scope.features.probe = {10, 1};
    info.setup.scope.timebase = 11;
    info.sampleRate = 5e7;
    // 2027-01-03 09:15:30 UTC.
    info.capturedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1798967730));
    info.unit = "unit 2";
    return info;
}

TEST(ExportMetadata, NamesTimeRateUnitProbesAndTheSetup) {
    const demo::ExportInfo info = sampleInfo();
    EXPECT_EQ(demo::isoTime(info.capturedAt), "2027-01-03T09:15:30Z");
    EXPECT_EQ(demo::exportFileName(info.capturedAt, ".npz"), "scope-20270103-091530.npz");
    const auto lines = demo::csvMetadataLines(info);
    std::string setupLine;
    for (const std::string &line : lines) {
        EXPECT_EQ(line.rfind("# ", 0), 0u) << line;
        // A line break inside a line, for instance from indented JSON, would leave the rest of the
        // setup without its "# " and turn it into a data row.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // The prefix "# setup: " is 9 characters long, so the rest is the bare JSON.
        if (line.rfind("# setup: ", 0) == 0) setupLine = line.substr(9);
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "# captured: 2027-01-03T09:15:30Z"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "# sample_rate_hz: 50000000"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "# unit: unit 2"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "# probes: CH1 x10, CH2 x1"), lines.end());
    demo::Setup read;
    ASSERT_EQ(demo::setupFromJson(setupLine, read), "");
    // Both setups are compared as JSON text, which covers whatever the writer puts out without
    // naming the fields here.
    EXPECT_EQ(demo::setupToJson(read), demo::setupToJson(info.setup));

    demo::ExportInfo slow = info;
    // With no rate known, the CSV must say so in a word, while the JSON keeps the key with a null
    // value.
    slow.sampleRate.reset();
    const auto slowLines = demo::csvMetadataLines(slow);
    EXPECT_NE(std::find(slowLines.begin(), slowLines.end(), "# sample_rate_hz: unknown"),
              slowLines.end());
    const auto json = nlohmann::json::parse(demo::metadataJson(slow));
    EXPECT_TRUE(json.at("sample_rate_hz").is_null());
    EXPECT_EQ(json.at("setup").at("timebase"), 11);
}

TEST(ExportMetadata, TimesInUtcAcrossTheCalendar) {
    // The cases are the epoch itself, the last second of a leap day, and the end of 2100. That
    // year has no 29 February, so a plain every-fourth-year rule would be a day off, and its
    // seconds do not fit a signed 32-bit integer.
    const struct {
        long long seconds;
        const char *iso;
        const char *name;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z", "scope-19700101-000000.csv"},
        {1835481599, "2028-02-29T23:59:59Z", "scope-20280229-235959.csv"},
        {4133937605, "2100-12-31T12:00:05Z", "scope-21001231-120005.csv"},
    };
    for (const auto &c : cases) {
        const std::chrono::system_clock::time_point time{std::chrono::seconds(c.seconds)};
        EXPECT_EQ(demo::isoTime(time), c.iso);
        // The added 999 ms must be dropped, not rounded: the leap day's 23:59:59.999 would
        // otherwise be named as midnight of 1 March.
        EXPECT_EQ(demo::exportFileName(time + std::chrono::milliseconds(999), ".csv"), c.name);
    }
}

// A CSV with the metadata: "#" lines, then the column names, then the rows.
TEST(ExportMetadata, CsvStartsWithTheMetadataLines) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("scope_export_" + std::to_string(getpid()) + ".csv");
    const uint16_t samples[] = {127, 159};
    // The 0 V line at position 128 is sample 255 - 128 = 127, and a division is 32 counts. Sample
    // 159 is therefore (159 - 127) / 32 * 5 = 5 V. The second channel has no samples, so its two
    // columns stay blank.
    const demo::CsvChannel ch1{samples, 128, 5.0}, none{{}, 128, 0.5};
    ASSERT_TRUE(
        demo::writeCsv(file.string(), ch1, none, 1e6, 0, demo::csvMetadataLines(sampleInfo())));
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove(file);
    const std::size_t header = demo::csvMetadataLines(sampleInfo()).size();
    // After the metadata come the column names and one row for each of the two samples.
    ASSERT_EQ(lines.size(), header + 3);
    EXPECT_EQ(lines[0], "# scope capture");
    EXPECT_EQ(lines[header], "index,time_s,ch1_sample,ch1_volts,ch2_sample,ch2_volts");
    EXPECT_EQ(lines[header + 2], "1,1e-06,159,5.00000,,");
}

}  // namespace
