#pragma once
// The decoded traffic, one line per event; repeats fold into one line.

#include <cstdint>
#include <deque>
#include <string>

namespace scope::sim {

class TrafficLog {
public:
    void add(std::string line);
    std::size_t size() const { return lines_.size(); }
    std::string line(std::size_t index) const;
    void clear() { lines_.clear(); }
    void setCapacity(std::size_t lines);

private:
    struct Entry {
        std::string text;
        uint64_t repeats = 1;
    };
    std::deque<Entry> lines_;
    std::size_t capacity_ = 10000;
};

}  // namespace scope::sim
