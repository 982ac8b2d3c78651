// The decode and scale passes of a read at their floor, and sdGetData as a
// whole against the time its bytes take on the wire. A plain program that
// prints two tables; each figure is the best of several batches, since other
// work on the machine only ever adds to a batch.
//  - passes: each lookup pass of the readout and of the calibrated scaling,
//    and the decimation, with every kernel the processor runs, beside its
//    floor measured in the same run: the same lookups as a plain table loop,
//    and a memcpy of the bytes the pass writes;
//  - sdGetData: polled to a completed read against a driver that answers at
//    once (the CPU time of the whole process), over the record's wire time
//    (45 MB/s with 512-byte reads, 1 MB/s with 64-byte reads).
// An argument runs only the rows whose name holds it: decode_bench scaling
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/instrument.h"
#include "common/table_lookup_dispatch.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "scopekit/display/decimation_block_dispatch.h"

namespace {

namespace instrument = scope::instrument;
namespace lookup = scope::lookup;
using lookup::LookupKernel;
using scope::display::DecimationKernel;

// ---------------------------------------------------------------- timing

double processCpuSeconds() {
    // This clock adds up the CPU time of all threads in the process, so work a library does on a
    // thread of its own is counted, while time spent sleeping or waiting is not.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr int kBatches = 30;
constexpr double kBatchSeconds = 0.004;

// The process CPU time of one call of `work`, the best of kBatches batches.
template <class Work>
double bestMicroseconds(Work &&work) {
    // Doubles the calls until a batch lasts 4 ms, long enough for the clock's resolution not to
    // matter. A call of 100 us stops at 64 calls, since 32 take just 3.2 ms. The limit of 2^20
    // calls ends the search for work that takes almost no time. These runs also warm the caches
    // before the measured batches.
    int calls = 1;
    for (;;) {  // calls per batch: enough for kBatchSeconds
        const double start = processCpuSeconds();
        for (int i = 0; i < calls; ++i) work();
        if (processCpuSeconds() - start >= kBatchSeconds || calls >= (1 << 20)) break;
        calls *= 2;
    }
    double best = std::numeric_limits<double>::infinity();
    for (int batch = 0; batch < kBatches; ++batch) {
        const double start = processCpuSeconds();
        for (int i = 0; i < calls; ++i) work();
        // Divided by the calls before comparing, so the result is the time of one call from the
        // quickest batch.
        best = std::min(best, (processCpuSeconds() - start) / calls);
    }
    return best * 1e6;
}

template <class T>
void keep(T *data) {
    // An empty instruction that the compiler must assume reads the memory behind the pointer.
    // Without it, stores whose results nobody uses could be removed and the loop timed would be
    // empty.
    asm volatile("" : : "r"(data) : "memory");
}

const char *filter = nullptr;
// Matches a substring, and with no filter every row runs.
bool selected(const std::string &name) { return !filter || name.find(filter) != std::string::npos; }

// ---------------------------------------------------------------- passes

const char *nameOf(LookupKernel kernel) {
    switch (kernel) {
    case LookupKernel::Portable: return "portable";
    case LookupKernel::Avx512Vbmi: return "AVX-512 VBMI";
    }
    return "?";
}

constexpr LookupKernel kLookupKernels[] = {LookupKernel::Portable, LookupKernel::Avx512Vbmi};

// The same samples in the forms the passes read: pairs holds two bytes a word, bytes holds those
// bytes spread one to a word and so has twice the entries, and out has room for either readout's
// result.
struct Records {
    std::vector<uint16_t> pairs;   // the stream as the pair readouts stage it
    std::vector<uint16_t> bytes;   // one byte a word, as the single-channel readout stages it
    std::vector<uint16_t> stored;  // what a readout stores: -17 to 272
    std::vector<uint16_t> out;
};

Records recordsOf(std::size_t samples) {
    // A fixed seed gives each run and each kernel the same data, so their times can be compared.
    std::mt19937 random(7);
    Records r{std::vector<uint16_t>(samples), std::vector<uint16_t>(2 * samples),
              std::vector<uint16_t>(samples), std::vector<uint16_t>(2 * samples)};
    for (std::size_t i = 0; i < samples; ++i) {
        // A sine and a cosine of amplitude 100 around 128, plus noise of 0 to 8, stay between 28
        // and 236, so the casts to a byte lose only the fraction.
        const double phase = static_cast<double>(i) / 97.0;
        const auto even =
            static_cast<uint8_t>(128 + 100 * std::sin(phase) + static_cast<double>(random() % 9));
        const auto odd =
            static_cast<uint8_t>(128 + 100 * std::cos(phase) + static_cast<double>(random() % 9));
        // The even byte goes low and the odd one high; the high-byte lookup in lookupPasses
        // therefore reads the odd bytes.
        r.pairs[i] = static_cast<uint16_t>(even | odd << 8);
        r.bytes[2 * i] = even;
        r.bytes[2 * i + 1] = odd;
        // Stretches the odd byte by 64/60 about 128, truncating toward zero: 236 becomes 108 * 64
        // / 60 + 128 = 243, and 28 becomes 22. The values made here therefore stay positive.
        r.stored[i] = static_cast<uint16_t>((odd - 128) * 64 / 60 + 128);
    }
    return r;
}

// Stretches each byte value by 64/60 about the position, which maps to itself. Results may leave
// the byte range: at position 128, 255 gives 263, and 0 gives -8, which is stored as the word
// 65528. Readers of such a word must treat it as signed.
lookup::WordTable expansionTable(uint16_t position) {
    lookup::WordTable table;
    for (int v = 0; v < 256; ++v)
        table[static_cast<std::size_t>(v)] =
            static_cast<uint16_t>((v - position) * 64 / 60 + position);
    return table;
}

// Entry 0 belongs to the value -17, so the 290 entries cover -17 to 272. Each is scaled by 21/20
// about 128 and clamped to a byte: 128 stays 128, -17 would give -24 and becomes 0, and 272 would
// give 279 and becomes 255.
lookup::ByteTable scalingTable() {
    lookup::ByteTable table;
    table.first = -17;
    table.entries = 290;
    for (int at = 0; at < 290; ++at)
        table.values[static_cast<std::size_t>(at)] =
            static_cast<uint8_t>(std::clamp((at - 17 - 128) * 21 / 20 + 128, 0, 255));
    return table;
}

// Handed to the in-place passes for words outside the table; the plain loops write 0 in the same
// case, so both do the same job.
uint16_t zeroOutside(uint16_t, const void *) { return 0; }

void printPassHeader() {
    std::printf("\none pass over one channel's record, best of %d batches (process CPU)\n",
                kBatches);
    std::printf("%-34s %-8s %-13s %9s %12s %9s %10s\n", "pass", "samples", "kernel", "us",
                "plain us", "memcpy us", "x memcpy");
}

void printPass(const char *pass, std::size_t samples, const char *kernel, double us, double plainUs,
               double memcpyUs) {
    std::printf("%-34s %-8zu %-13s %9.2f %12.2f %9.2f %10.1f\n", pass, samples, kernel, us, plainUs,
                memcpyUs, us / memcpyUs);
}

// Both buffers are filled when they are made, so their pages are already mapped and the timing
// covers just the copy.
double memcpyMicroseconds(std::size_t bytes) {
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    return bestMicroseconds([&] {
        std::memcpy(to.data(), from.data(), bytes);
        keep(to.data());
    });
}

void lookupPasses(std::size_t samples) {
    // Building the records and timing the plain loops takes time of its own, so all of it is
    // skipped when the filter picks none of these passes.
    const bool any =
        selected("placing") || selected("window") || selected("expanding") || selected("scaling");
    if (!any) return;
    Records r = recordsOf(samples);
    const lookup::WordTable expansion = expansionTable(128);
    const lookup::WordTable other = expansionTable(100);
    const lookup::ByteTable scaling = scalingTable();
    // Each pass writes one 16-bit word a sample, hence two bytes a sample for the copy it is
    // compared with.
    const double copy = memcpyMicroseconds(2 * samples);

    // The plain loops: the same lookups one value at a time.
    const double plainPairs = bestMicroseconds([&] {
        for (std::size_t k = 0; k < samples; ++k) r.out[k] = expansion[r.pairs[k] >> 8];
        keep(r.out.data());
    });
    // Each step takes two words and swaps them: the odd one goes first through one table, the even
    // one second through the other. Half as many steps as samples therefore fill all the output
    // words. The mask keeps the index within 256 entries.
    const double plainSwapped = bestMicroseconds([&] {
        for (std::size_t k = 0; k < samples / 2; ++k) {
            r.out[2 * k] = expansion[r.bytes[2 * k + 1] & 0xFF];
            r.out[2 * k + 1] = other[r.bytes[2 * k] & 0xFF];
        }
        keep(r.out.data());
    });
    // A buffer apart from the records, because the in-place passes overwrite their input and the
    // source must stay intact for the next call.
    std::vector<uint16_t> words(samples);
    const double plainWords = bestMicroseconds([&] {
        for (std::size_t k = 0; k < samples; ++k) {
            const uint16_t w = r.bytes[k];
            // The range test belongs to the job: this pass takes whole words, which could exceed
            // the table, and not bytes.
            words[k] = w < 256 ? expansion[w] : 0;
        }
        keep(words.data());
    });
    const double plainScaling = bestMicroseconds([&] {
        for (std::size_t k = 0; k < samples; ++k) {
            // Reads the stored word as signed and shifts it so that -17 becomes 0 and 272 becomes
            // 289. Anything lower wraps to a large unsigned number, -18 to 65535 for example, so
            // the single comparison with 290 catches both ends.
            const auto at = static_cast<uint16_t>(static_cast<int16_t>(r.stored[k]) + 17);
            words[k] = at < 290 ? scaling.values[at] : 0;
        }
        keep(words.data());
    });

    for (const LookupKernel kernel : kLookupKernels) {
        // A kernel the processor can't run is left out of the table instead of being called.
        if (!lookup::lookupKernelAvailable(kernel)) continue;
        if (selected("placing")) {
            const double us = bestMicroseconds([&] {
                lookup::lookupPairBytes(kernel, r.pairs.data(), samples, lookup::PairByte::High,
                                        expansion, r.out.data());
                keep(r.out.data());
            });
            printPass("placing pairs (two-channel)", samples, nameOf(kernel), us, plainPairs, copy);
        }
        if (selected("window")) {
            const double us = bestMicroseconds([&] {
                lookup::lookupSwappedWords(kernel, r.bytes.data(), samples / 2, expansion, other,
                                           r.out.data());
                keep(r.out.data());
            });
            printPass("placing the window (single-channel)", samples, nameOf(kernel), us,
                      plainSwapped, copy);
        }
        if (selected("expanding")) {
            const double us = bestMicroseconds([&] {
                // The lookup replaces its own input, so each call needs fresh words; otherwise the
                // second call would expand values that are already expanded. The refill is part of
                // the time measured, which is why the plain figure printed for this row has a copy
                // added.
                std::memcpy(words.data(), r.bytes.data(), 2 * samples);
                lookup::lookupWords(kernel, words.data(), samples, expansion, zeroOutside, nullptr);
                keep(words.data());
            });
            printPass("expanding in place (+ refill)", samples, nameOf(kernel), us,
                      plainWords + copy, copy);
        }
        if (selected("scaling")) {
            const double us = bestMicroseconds([&] {
                // Refilled for the same reason as in the expanding pass, here from the signed
                // stored values.
                std::memcpy(words.data(), r.stored.data(), 2 * samples);
                lookup::lookupSignedWords(kernel, words.data(), samples, scaling, zeroOutside,
                                          nullptr);
                keep(words.data());
            });
            printPass("scaling in place (+ refill)", samples, nameOf(kernel), us,
                      plainScaling + copy, copy);
        }
    }
}

// Each of the 250 blocks is reduced to its lowest and highest value, which makes 500 values
// whatever the block length. Blocks of 40 samples read 10000 samples, and blocks of 100 read
// 25000.
void decimationPasses(uint32_t blockLength) {
    if (!selected("decimation")) return;
    constexpr uint32_t kBlocks = 250;
    const std::size_t samples = std::size_t{blockLength} * kBlocks;
    const Records r = recordsOf(samples);
    std::vector<uint16_t> trace(2 * kBlocks);
    const double copy = memcpyMicroseconds(2 * samples);  // the window read once
    const double plain = bestMicroseconds([&] {
        for (uint32_t j = 0; j < kBlocks; ++j) {
            const auto begin = r.stored.begin() + static_cast<long>(j * blockLength);
            // Compares the words as unsigned. That gives the same order as a signed comparison
            // here, because recordsOf makes no negative stored values.
            const auto [low, high] = std::minmax_element(begin, begin + blockLength);
            trace[2 * j] = *low;
            trace[2 * j + 1] = *high;
        }
        keep(trace.data());
    });
    for (const DecimationKernel kernel : {DecimationKernel::Portable, DecimationKernel::Avx2}) {
        if (!scope::display::decimationKernelAvailable(kernel)) continue;
        const double us = bestMicroseconds([&] {
            scope::display::decimateBlocks(kernel, r.stored.data(), blockLength, kBlocks,
                                           trace.data());
            keep(trace.data());
        });
        printPass("decimation to 500 values", samples,
                  kernel == DecimationKernel::Avx2 ? "AVX2" : "portable", us, plain, copy);
    }
}

// ---------------------------------------------------------------- sdGetData

constexpr uint8_t kRequestTransferSize = 0xB2;
constexpr uint8_t kRequestMemory = 0xA2;
// Index of the request code within the input block of a vendor request; a block too short to hold
// it is not answered.
constexpr std::size_t kVendorRequestField = 4;
constexpr std::size_t kGainsOffset = 80;  // in the level table, high byte first
// Sent as the bytes 0x29 and 0x04, high byte first, once for each of two channels.
constexpr uint16_t kGain = 10500;         // 1.05
constexpr uint8_t kCommandReadRecord = 5;
constexpr uint8_t kCommandCaptureState = 6;
constexpr uint8_t kCaptureComplete = 2;
// Goes out low byte first, 0x23 and then 0x01, the opposite order to the gains.
constexpr uint16_t kTriggerAddress = 0x0123;

// Answers every control at once: the transfer size, memory reads with
// calibration bytes 0 and gains of 1.05, every capture-state query with
// "complete", every record read with the next bytes of a two-channel record.
class ImmediateDevice {
public:
    explicit ImmediateDevice(bool highSpeed) : highSpeed_(highSpeed) {
        const Records r = recordsOf(instrument::kLongRecordSamples);
        record_.resize(2 * instrument::kLongRecordSamples);
        std::memcpy(record_.data(), r.pairs.data(), record_.size());
        // The table keeps this object's address as the context, and the next callback returns that
        // context as the handle. The object must therefore stay in place, neither moved nor
        // destroyed, while the table is installed.
        table_ = {this, [](void *context, const char *) -> void * { return context; }, control,
                  [](void *, void *) {}, [](void *, uint32_t) {}};
    }
    const ScopeDriver *table() const { return &table_; }
    uint64_t bytesRead = 0;

private:
    // Static, so that it fits the driver's table of plain functions; the object comes back through
    // the context. Each code succeeds and reports the full output size, including codes that get
    // no answer here.
    static int control(void *context, void *, uint32_t code, const void *input, uint32_t inputSize,
                       void *output, uint32_t outputSize, uint32_t *bytesReturned) {
        auto &device = *static_cast<ImmediateDevice *>(context);
        auto *bytes = static_cast<uint8_t *>(output);
        if (code == SCOPE_IOCTL_VENDOR_REQUEST)
            device.answerVendor(static_cast<const uint8_t *>(input), inputSize, bytes, outputSize);
        // The data of a bulk write arrives in the output buffer, and its first byte is the command
        // that decides what the next bulk read returns.
        if (code == SCOPE_IOCTL_BULK_WRITE && outputSize > 0) device.take(bytes[0]);
        if (code == SCOPE_IOCTL_BULK_READ) device.answerRead(bytes, outputSize);
        if (bytesReturned) *bytesReturned = outputSize;
        return 1;
    }
    void answerVendor(const uint8_t *block, uint32_t blockSize, uint8_t *output, uint32_t size) {
        if (blockSize <= kVendorRequestField || size == 0) return;
        const uint8_t request = block[kVendorRequestField];
        // Other requests leave the caller's buffer as it was; the two known ones start from zeros,
        // so only the bytes that differ need setting.
        if (request != kRequestTransferSize && request != kRequestMemory) return;
        std::memset(output, 0, size);
        if (request == kRequestTransferSize) output[0] = highSpeed_ ? 1 : 0;
        // Two gains of two bytes from offset 80 need at least 84 bytes. A shorter memory read gets
        // zeros only.
        if (request == kRequestMemory && size >= kGainsOffset + 4)
            for (std::size_t i = 0; i < 2; ++i) {
                output[kGainsOffset + 2 * i] = static_cast<uint8_t>(kGain >> 8);
                output[kGainsOffset + 2 * i + 1] = static_cast<uint8_t>(kGain);
            }
    }
    void take(uint8_t command) {
        lastCommand_ = command;
        // Rewinds to the first byte, so each record read delivers the same data. A state query
        // leaves the position alone.
        if (command == kCommandReadRecord) offset_ = 0;
    }
    void answerRead(uint8_t *output, uint32_t size) {
        if (lastCommand_ == kCommandCaptureState) {
            std::memset(output, 0, size);
            if (size >= 4) {
                output[0] = kCaptureComplete;
                output[2] = static_cast<uint8_t>(kTriggerAddress);
                output[3] = static_cast<uint8_t>(kTriggerAddress >> 8);
            }
            return;
        }
        // Counts record bytes only, since state replies have returned above; getDataCase derives
        // the wire time from this count.
        bytesRead += size;
        for (uint32_t done = 0; done < size;) {
            // Copies up to the end of the record and then wraps, so a request larger than the
            // record repeats it. The offset stays below the record's size, so each round copies at
            // least one byte and the loop ends.
            const std::size_t run = std::min<std::size_t>(size - done, record_.size() - offset_);
            std::memcpy(output + done, record_.data() + offset_, run);
            done += static_cast<uint32_t>(run);
            offset_ = (offset_ + run) % record_.size();
        }
    }

    bool highSpeed_;
    std::vector<uint8_t> record_;
    ScopeDriver table_{};
    uint8_t lastCommand_ = 0;
    std::size_t offset_ = 0;
};

struct GetDataCase {
    const char *name;
    uint16_t timebase;
    uint16_t recordLength;  // the application's code
    uint16_t channelMode;
    bool highSpeed;
};

constexpr GetDataCase kGetDataCases[] = {
    {"tb12 short", 12, 10, 2, true},
    {"tb12 short", 12, 10, 2, false},
    {"tb16 long", 16, 7, 2, true},
    {"tb16 long", 16, 7, 2, false},
    {"tb5 one channel short", 5, 10, 0, true},
    {"tb5 one channel long", 5, 7, 0, true},
};

// Installs a fresh device, prepares the library with the level table and a capture start, then
// times complete reads and sets them against the time the same bytes need on the wire.
void getDataCase(const GetDataCase &c) {
    if (!selected(c.name)) return;
    ImmediateDevice device(c.highSpeed);
    // Must come before the library calls below, which then reach this device.
    scopelinkSetDriver(device.table());
    CaptureSetup setup{0, c.channelMode, c.timebase, 50, c.recordLength, 0};
    TriggerSettings trigger{0, 0, 0, 0, 0};
    ChannelPositions positions{128, 128, 128, 128, 128};
    std::vector<uint16_t> levels(instrument::kLevelEntries);
    std::vector<uint16_t> ch1(instrument::kGroundLineEntries), ch2(instrument::kGroundLineEntries);
    sdGetChannelLevel(0, levels.data(), instrument::kLevelEntries);
    sdCaptureStart(0);
    // Every call reads a record: the device reports "complete" at once.
    const auto read = [&] {
        sdGetData(0, 6, 6, ch1.data(), ch2.data(), &setup, &trigger, &positions, levels.data(), 0);
    };
    // This first read is left out of the count, so work done only once does not distort it. The
    // second one, between the two readings of the counter, gives the bytes of a single record.
    read();
    const uint64_t before = device.bytesRead;
    read();
    const auto recordBytes = static_cast<double>(device.bytesRead - before);
    const double us = bestMicroseconds(read);
    // The driver table lies inside the local device, so it is withdrawn before the device is
    // destroyed on return.
    scopelinkSetDriver(nullptr);
    const double bytesPerSecond = c.highSpeed ? 45e6 : 1e6;
    // A record of 20000 bytes takes about 444 us at 45 MB/s and 20000 us at 1 MB/s. A read of 9 us
    // against 450 us on the wire prints as 2 %.
    const double wireUs = recordBytes / bytesPerSecond * 1e6;
    const double copyUs = memcpyMicroseconds(static_cast<std::size_t>(recordBytes));
    std::printf("%-24s %-5s %9.2f %10.1f %8.2f %% %10.2f\n", c.name, c.highSpeed ? "512" : "64", us,
                wireUs, 100 * us / wireUs, copyUs);
}

}  // namespace

int main(int argc, char **argv) {
    // The pointer is kept without a copy, which works because argv lasts as long as the program.
    // The filter must be set before the first row is considered.
    if (argc > 1) filter = argv[1];
    std::printf(
        "lookup kernel chosen: %s; decimation kernel chosen: %s\n",
        nameOf(lookup::fastestLookupKernel()),
        scope::display::fastestDecimationKernel() == DecimationKernel::Avx2 ? "AVX2" : "portable");
    printPassHeader();
    for (const std::size_t samples :
         {instrument::kShortRecordSamples, instrument::kLongRecordSamples})
        lookupPasses(samples);
    // These lengths give windows of 10000 and 25000 samples with the fixed number of blocks.
    for (const uint32_t blockLength : {40u, 100u}) decimationPasses(blockLength);

    std::printf("\nsdGetData to a read, immediate driver, best of %d batches (process CPU)\n",
                kBatches);
    std::printf("%-24s %-5s %9s %10s %10s %10s\n", "case", "link", "us", "wire us", "of wire",
                "memcpy us");
    for (const GetDataCase &c : kGetDataCases) getDataCase(c);
    return 0;
}
