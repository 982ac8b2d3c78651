/*
 * Keeps a bounded list of text lines, dropping the oldest once the capacity is passed. A capacity
 * of 0 turns logging off.
 */
#include "sim/traffic_log.h"

namespace scope::sim {

void TrafficLog::add(std::string line) {
    if (capacity_ == 0) return;
    // Only the newest line is compared: A, A, B, A is kept as A (x2), B, A.
    if (!lines_.empty() && lines_.back().text == line) {
        ++lines_.back().repeats;
        return;
    }
    lines_.push_back(Entry{std::move(line)});
    while (lines_.size() > capacity_) lines_.pop_front();
}

std::string TrafficLog::line(std::size_t index) const {
    if (index >= lines_.size()) return {};
    const Entry &entry = lines_[index];
    if (entry.repeats == 1) return entry.text;
    return entry.text + " (x" + std::to_string(entry.repeats) + ")";
}

void TrafficLog::setCapacity(std::size_t lines) {
    capacity_ = lines;
    while (lines_.size() > capacity_) lines_.pop_front();
}

}  // namespace scope::sim
