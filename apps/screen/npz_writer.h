#pragma once
// numpy's .npz archive: a zip of .npy arrays, stored uncompressed as
// numpy.savez writes them, so that numpy.load reads them back without
// pickles. One-dimensional arrays of float64, int64 or uint16, and text as a 0-d
// unicode array.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

class NpzWriter {
public:
    void add(const std::string &name, std::span<const double> values);
    void add(const std::string &name, std::span<const uint16_t> values);
    void add(const std::string &name, std::span<const int64_t> values);
    // ASCII text (other bytes become '?'), read back as numpy.str_.
    void addText(const std::string &name, std::string_view text);

    // The archive's bytes.
    std::vector<uint8_t> bytes() const;
    // Empty on success, else the error naming the file.
    std::string write(const std::filesystem::path &file) const;

private:
    struct Entry {
        std::string name;  // without ".npy"
        std::vector<uint8_t> npy;
    };
    std::vector<Entry> entries_;
};

// One .npy file: its header (descr like "<f8", shape "(5,)" or "()") and data.
std::vector<uint8_t> npyFile(std::string_view descr, std::string_view shape,
                             std::span<const uint8_t> data);

}  // namespace demo
