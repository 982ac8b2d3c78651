/*
 * Builds a numpy archive in memory and saves it with a single write. Each add turns its values
 * into raw bytes, lets npyFile put a header before them and keeps the result in entries_, in call
 * order. bytes() then walks the entries once and fills two buffers side by side: the local headers
 * with their data, and the directory that points back at them. The directory is appended last,
 * since its own offset is known only when all data is in place. Neither bytes() nor write()
 * changes the entries, so more can be added afterwards.
 */
#include "apps/screen/npz_writer.h"

#include <zlib.h>

#include <cstring>
#include <fstream>

namespace demo {
namespace {

// The closing 1, 0 is the format version, in which the header's length is a 16-bit field; npyFile
// writes it with put16 for that reason.
constexpr uint8_t kNpyMagic[] = {0x93, 'N', 'U', 'M', 'P', 'Y', 1, 0};
// numpy aligns the data of an .npy file to 64 bytes.
constexpr std::size_t kNpyAlignment = 64;

// Zip's record signatures and the version it needs (2.0).
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint16_t kZipVersion = 20;
// 1980-01-01 00:00 in MS-DOS form: a fixed date keeps the archive reproducible.
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

// Low byte first, as zip and the .npy header want it; only the low 16 bits are kept.
void put16(std::vector<uint8_t> &out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
void put32(std::vector<uint8_t> &out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}
void putText(std::vector<uint8_t> &out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Little-endian bytes of each value, whatever the host's order.
template <class T>
std::vector<uint8_t> littleEndian(std::span<const T> values) {
    std::vector<uint8_t> bytes;
    bytes.reserve(values.size() * sizeof(T));
    for (const T value : values) {
        uint64_t word = 0;
        // Copies the bit pattern, so a double is not converted to an integer. T can be at most 8
        // bytes wide, the size of word.
        std::memcpy(&word, &value, sizeof value);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
    return bytes;
}

uint32_t crcOf(std::span<const uint8_t> data) {
    // The inner call with Z_NULL returns zlib's starting value for the checksum.
    return static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
}

// The fields a local header and a central one share.
void putEntryFields(std::vector<uint8_t> &out, uint32_t crc, std::size_t size,
                    std::size_t nameLength) {
    // The order is fixed by the zip format and begins right after the "version needed" field, so
    // both callers write that field just before calling.
    put16(out, 0);  // flags
    put16(out, 0);  // stored
    put16(out, 0);  // time
    put16(out, kDosDate);
    put32(out, crc);
    // Stored data is not compressed, so both sizes are the same number.
    put32(out, static_cast<uint32_t>(size));  // compressed
    put32(out, static_cast<uint32_t>(size));  // uncompressed
    put16(out, static_cast<uint32_t>(nameLength));
    put16(out, 0);  // extra field
}

}  // namespace

std::vector<uint8_t> npyFile(std::string_view descr, std::string_view shape,
                             std::span<const uint8_t> data) {
    std::string header = "{'descr': '" + std::string(descr) +
                         "', 'fortran_order': False, 'shape': " + std::string(shape) + ", }";
    // Magic, two length bytes, text and the closing newline. For "<f8" and "(5,)" the text has 57
    // characters: 8 + 2 + 57 + 1 = 68, so 60 spaces bring the data to offset 128. The outer modulo
    // gives no padding instead of 64 when the sum already fits.
    const std::size_t unpadded = sizeof kNpyMagic + 2 + header.size() + 1;
    header.append((kNpyAlignment - unpadded % kNpyAlignment) % kNpyAlignment, ' ');
    header += '\n';
    std::vector<uint8_t> file(std::begin(kNpyMagic), std::end(kNpyMagic));
    // The length counts the padding and the newline, but not the 10 bytes before the text: 118 in
    // the example above.
    put16(file, static_cast<uint32_t>(header.size()));
    putText(file, header);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

void NpzWriter::add(const std::string &name, std::span<const double> values) {
    // The comma makes the shape a Python tuple of one, "(5,)"; an empty span gives "(0,)".
    entries_.push_back(
        {name, npyFile("<f8", "(" + std::to_string(values.size()) + ",)", littleEndian(values))});
}

void NpzWriter::add(const std::string &name, std::span<const uint16_t> values) {
    entries_.push_back(
        {name, npyFile("<u2", "(" + std::to_string(values.size()) + ",)", littleEndian(values))});
}

void NpzWriter::add(const std::string &name, std::span<const int64_t> values) {
    entries_.push_back(
        {name, npyFile("<i8", "(" + std::to_string(values.size()) + ",)", littleEndian(values))});
}

void NpzWriter::addText(const std::string &name, std::string_view text) {
    // numpy's unicode arrays hold UTF-32 code points.
    std::vector<uint32_t> points;
    // Works byte by byte, so a two-byte UTF-8 character becomes two '?'.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        points.push_back(byte < 0x80 ? byte : '?');
    }
    // Empty text is stored as one null code point of type "<U1"; numpy drops trailing nulls, so it
    // reads back as an empty string.
    const std::string descr = "<U" + std::to_string(std::max<std::size_t>(points.size(), 1));
    if (points.empty()) points.push_back(0);
    entries_.push_back(
        {name, npyFile(descr, "()", littleEndian(std::span<const uint32_t>(points)))});
}

std::vector<uint8_t> NpzWriter::bytes() const {
    std::vector<uint8_t> archive, directory;
    for (const Entry &entry : entries_) {
        const std::string fileName = entry.name + ".npy";
        const uint32_t crc = crcOf(entry.npy);
        // Taken before the header is appended, because the directory must point at the signature.
        // A first entry "a" with 168 bytes takes 30 + 5 + 168, so the second starts at 203.
        const auto offset = static_cast<uint32_t>(archive.size());
        put32(archive, kLocalHeader);
        put16(archive, kZipVersion);
        putEntryFields(archive, crc, entry.npy.size(), fileName.size());
        putText(archive, fileName);
        archive.insert(archive.end(), entry.npy.begin(), entry.npy.end());

        put32(directory, kCentralHeader);
        put16(directory, kZipVersion);  // made by
        put16(directory, kZipVersion);  // needed
        putEntryFields(directory, crc, entry.npy.size(), fileName.size());
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, offset);
        putText(directory, fileName);
    }
    // Must be read before the directory is appended, while the size is still where the directory
    // will begin.
    const auto directoryOffset = static_cast<uint32_t>(archive.size());
    archive.insert(archive.end(), directory.begin(), directory.end());
    put32(archive, kEndOfDirectory);
    put16(archive, 0);  // this disk
    put16(archive, 0);  // the directory's disk
    // The count goes in twice: entries on this disk and entries in total.
    put16(archive, static_cast<uint32_t>(entries_.size()));
    put16(archive, static_cast<uint32_t>(entries_.size()));
    put32(archive, static_cast<uint32_t>(directory.size()));
    put32(archive, directoryOffset);
    put16(archive, 0);  // comment
    return archive;
}

std::string NpzWriter::write(const std::filesystem::path &file) const {
    const std::vector<uint8_t> archive = bytes();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(archive.data()),
              static_cast<std::streamsize>(archive.size()));
    // Closing flushes the buffer, so a failure at that late point still shows in the stream's
    // state. A file that did not open ends in the same error.
    out.close();
    return out ? std::string() : "cannot write " + file.string();
}

}  // namespace demo
