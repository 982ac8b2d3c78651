/*
 * Turns a Setup into a JSON document and back, as text or as a file. Reading parses the text,
 * checks the version, then takes the sections through Reader objects that write into a copy of the
 * setup. A Refusal thrown on the way ends up in setupFromJson, which returns its message, and the
 * copy replaces the caller's setup once the whole document has passed. Writing builds the document
 * from the same word tables that reading searches, so a change to a table changes both directions.
 */
#include "apps/screen/setup.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "apps/screen/probe.h"

namespace demo {
namespace {

using Json = nlohmann::ordered_json;

// A refused document: the message names the key, the value and what is allowed.
struct Refusal {
    std::string message;
};

// A value as the messages show it: its JSON text, cut short when long.
constexpr std::size_t kLongestShownValue = 40;
std::string shown(const Json &value) {
    // Indent -1 keeps the value on one line. The replace handler substitutes bytes that are not
    // UTF-8, where the default handler would throw while the message is being built.
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Text of more than 40 bytes keeps its first 37, which with the three dots makes 40 again.
    if (text.size() > kLongestShownValue) text = text.substr(0, kLongestShownValue - 3) + "...";
    return text;
}

// %g drops trailing zeros, so a limit of 0.5 reads "0.5" in a message and not "0.500000", as
// std::to_string would have it.
std::string formatNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// One word of the document and the setting it stands for. Reader::word searches a table of these
// by word, wordOf by value.
template <class T>
struct Word {
    const char *word;
    T value;
};

constexpr Word<bool> kCouplings[] = {{"dc", false}, {"ac", true}};
constexpr Word<bool> kRecords[] = {{"short", false}, {"long", true}};
constexpr Word<uint16_t> kInterpolations[] = {
    {"step", kStepInterpolation}, {"linear", kLinearInterpolation}, {"sinc", kSincInterpolation}};
constexpr Word<uint16_t> kWindows[] = {
    {"rectangular", kRectangularWindow}, {"hann", kHannWindow},
    {"hamming", kHammingWindow},         {"blackman", kBlackmanWindow},
    {"triangular", kTriangularWindow},   {"flattop", kFlatTopWindow}};
// "ext" has to stay last: wordOf falls back to the last entry, so sources 2 and 4 are written as
// "ext" and come back as 3.
constexpr Word<uint16_t> kSources[] = {{"ch1", 0}, {"ch2", 1}, {"ext", 3}};
constexpr Word<uint32_t> kChannels[] = {{"ch1", 0}, {"ch2", 1}};
constexpr Word<uint16_t> kSlopes[] = {{"rising", 0}, {"falling", 1}};
constexpr Word<uint16_t> kSweeps[] = {
    {"auto", kAutoSweep}, {"normal", kNormalSweep}, {"single", kSingleSweep}};
constexpr Word<PersistenceMode> kPersistenceModes[] = {{"off", PersistenceMode::Off},
                                                       {"infinite", PersistenceMode::Infinite},
                                                       {"decay", PersistenceMode::Decay}};
constexpr Word<MathOperation> kMathOperations[] = {{"off", MathOperation::Off},
                                                   {"add", MathOperation::Add},
                                                   {"sub", MathOperation::Subtract},
                                                   {"mul", MathOperation::Multiply}};

// T is deduced from the table and from the value, so both must have exactly the same type. A value
// that the table lacks gives the last word, which makes the order of a table matter.
template <class T, std::size_t N>
const char *wordOf(const Word<T> (&words)[N], T value) {
    for (const Word<T> &w : words) {
        if (w.value == value) return w.word;
    }
    return words[N - 1].word;  // sources 2 and 4 are the external input too
}

// The allowed keys of each object, in the order they are written.
constexpr const char *kTopKeys[] = {"version",       "channels",   "timebase",  "record",
                                    "interpolation", "fft_window", "trigger",   "average",
                                    "persistence",   "math",       "references"};
// Reader refuses keys that are not in these lists, so a key added to the writing functions must be
// added here too, or the program refuses its own documents.
constexpr const char *kChannelKeys[] = {"on", "volts_per_div", "coupling", "position", "probe"};
constexpr const char *kTriggerKeys[] = {"source", "slope", "level", "position", "sweep"};
constexpr const char *kPersistenceKeys[] = {"mode", "frames"};
constexpr const char *kMathKeys[] = {"operation", "per_div", "offset"};
constexpr const char *kReferenceKeys[] = {"channel", "volts_per_div", "position", "timebase",
                                          "values"};

// ----------------------------------------------------------------- reading

// Reads one object of the document, each key checked as it is taken; the
// path names the object in the messages ("trigger", "channels[0]").
class Reader {
public:
    // Checks the keys of the whole object before a value is read, so a misspelt key is reported
    // instead of being passed over as one left out.
    template <std::size_t N>
    Reader(const Json &object, std::string path, const char *const (&keys)[N])
        : object_(object), path_(std::move(path)) {
        if (!object.is_object()) refuse(path_, object, "an object");
        for (const auto &item : object.items()) {
            bool known = false;
            for (const char *key : keys) known = known || item.key() == key;
            if (!known) {
                std::string allowed;
                for (const char *key : keys)
                    allowed += (allowed.empty() ? "" : ", ") + std::string(key);
                throw Refusal{name(item.key()) + ": unknown key (allowed: " + allowed + ")"};
            }
        }
    }

    // Null means that the key is absent. A key whose value is JSON null gives a pointer to that
    // null value, a difference that the trigger level depends on.
    const Json *find(const char *key) const {
        const auto found = object_.find(key);
        return found == object_.end() ? nullptr : &*found;
    }
    // "level" in the object "trigger" becomes "trigger.level"; the top object has an empty path
    // and gives the bare key.
    std::string name(const std::string &key) const {
        return path_.empty() ? key : path_ + "." + key;
    }

    // Builds messages such as: trigger.sweep: "fast" is not one of auto, normal, single. As it
    // does not return, wordValue and oneOf can end in a call to it without a return of their own.
    [[noreturn]] static void refuse(const std::string &key, const Json &value,
                                    const std::string &allowed) {
        throw Refusal{key + ": " + shown(value) + " is not " + allowed};
    }

    // An absent key leaves `out` as it was. The cast to T is unchecked, so low and high must both
    // fit T.
    template <class T>
    void whole(const char *key, int64_t low, int64_t high, T &out) const {
        if (const Json *v = find(key)) out = static_cast<T>(wholeValue(name(key), *v, low, high));
    }
    // The parser stores integers without a minus sign as unsigned, and is_number_integer is true
    // for those too, so the unsigned case is tested first. A number with a fraction part, even
    // 5.0, is a floating-point value and is refused.
    static int64_t wholeValue(const std::string &key, const Json &v, int64_t low, int64_t high) {
        std::optional<int64_t> number;
        if (v.is_number_unsigned()) {
            // From 2^63 up a number has no int64_t value and could turn negative in the cast. It
            // stays empty here and is refused below with the range.
            if (v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX))
                number = static_cast<int64_t>(v.get<uint64_t>());
        } else if (v.is_number_integer()) {
            number = v.get<int64_t>();
        }
        if (!number || *number < low || *number > high)
            refuse(key, v,
                   "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
        return *number;
    }

    // Both limits are allowed values, and whole numbers such as 2 are taken as well as 2.0.
    void real(const char *key, double low, double high, double &out) const {
        const Json *v = find(key);
        if (!v) return;
        if (!v->is_number() || v->get<double>() < low || v->get<double>() > high)
            refuse(name(key), *v,
                   "a number from " + formatNumber(low) + " to " + formatNumber(high));
        out = v->get<double>();
    }

    void boolean(const char *key, bool &out) const {
        const Json *v = find(key);
        if (!v) return;
        if (!v->is_boolean()) refuse(name(key), *v, "true or false");
        out = v->get<bool>();
    }

    // Out is deduced apart from T, so the field may have another type, as long as a T can be
    // assigned to it.
    template <class T, std::size_t N, class Out>
    void word(const char *key, const Word<T> (&words)[N], Out &out) const {
        if (const Json *v = find(key)) out = wordValue(name(key), *v, words);
    }
    // The match is exact, including upper and lower case. The list of allowed words grows during
    // the search, so it is complete when nothing has matched.
    template <class T, std::size_t N>
    static T wordValue(const std::string &key, const Json &v, const Word<T> (&words)[N]) {
        std::string allowed;
        for (const Word<T> &w : words) {
            if (v.is_string() && v.get<std::string>() == w.word) return w.value;
            allowed += (allowed.empty() ? "" : ", ") + std::string(w.word);
        }
        refuse(key, v, "one of " + allowed);
    }

    // One of a list of numbers, compared to a millionth.
    template <class List>
    std::size_t oneOf(const char *key, const List &values) const {
        const Json *v = find(key);
        // An absent key gives the same 0 as a match with the first entry, so callers ask find()
        // first.
        if (!v) return 0;
        std::string allowed;
        for (std::size_t i = 0; i < std::size(values); ++i) {
            const double wanted = static_cast<double>(values[i]);
            // The tolerance is a share of the wanted number: 5 accepts values up to 0.000005 away.
            // Callers get the index and so store the table's own entry, not the document's nearly
            // equal number.
            if (v->is_number() && std::abs(v->get<double>() - wanted) <= wanted * 1e-6) return i;
            allowed += (allowed.empty() ? "" : ", ") + formatNumber(wanted);
        }
        refuse(name(key), *v, "one of " + allowed);
    }

private:
    // Held by reference, so the object must outlive the Reader. The parsed document in
    // setupFromJson does, as it lives until the reading has ended.
    const Json &object_;
    std::string path_;
};

void readChannel(const Json &object, uint32_t channel, Setup &s) {
    const Reader r(object, "channels[" + std::to_string(channel) + "]", kChannelKeys);
    Options &o = s.scope;
    r.boolean("on", s.channelOn[channel]);
    // Without this test an absent range would select entry 0 of the table instead of keeping the
    // present one.
    if (r.find("volts_per_div"))
        (channel == 0 ? o.ch1Volt : o.ch2Volt) =
            static_cast<uint32_t>(r.oneOf("volts_per_div", kVoltsPerDivision));
    // Both sides of the ?: are fields of one type, so it yields the field itself and the Reader
    // writes straight into it.
    r.word("coupling", kCouplings, channel == 0 ? o.ch1Ac : o.ch2Ac);
    r.whole("position", 0, SCOPE_SAMPLE_MAX, channel == 0 ? o.ch1Position : o.ch2Position);
    if (r.find("probe")) o.features.probe[channel] = kProbeFactors[r.oneOf("probe", kProbeFactors)];
}

// Both entries must be present, but one may be an empty object, which changes nothing: [{}, {"on":
// false}] switches off the second channel and leaves the first alone.
void readChannels(const Json &list, Setup &s) {
    if (!list.is_array() || list.size() != SCOPE_CHANNEL_COUNT)
        Reader::refuse("channels", list, "a list of 2 channels");
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel)
        readChannel(list[channel], channel, s);
}

void readTrigger(const Json &object, Setup &s) {
    const Reader r(object, "trigger", kTriggerKeys);
    Options &o = s.scope;
    r.word("source", kSources, o.triggerSource);
    r.word("slope", kSlopes, o.slope);
    if (const Json *level = r.find("level")) {
        // null clears the level, whereas an absent key keeps the one that was set. triggerJson
        // writes null for an empty level, so that state survives a save and a load.
        if (level->is_null()) {
            o.triggerLevel.reset();
        } else {
            o.triggerLevel = static_cast<uint16_t>(
                Reader::wholeValue("trigger.level", *level, 0, SCOPE_SAMPLE_MAX));
        }
    }
    r.whole("position", 0, SCOPE_LAST_TRIGGER_POSITION, o.triggerPosition);
    r.word("sweep", kSweeps, s.sweep);
}

void readPersistence(const Json &object, PersistenceSettings &p) {
    const Reader r(object, "persistence", kPersistenceKeys);
    r.word("mode", kPersistenceModes, p.mode);
    r.whole("frames", kFewestDecayFrames, kMostDecayFrames, p.frames);
}

void readMath(const Json &object, MathSettings &m) {
    const Reader r(object, "math", kMathKeys);
    r.word("operation", kMathOperations, m.operation);
    r.real("per_div", kSmallestMathScale, kLargestMathScale, m.perDivision);
    r.real("offset", -kLargestMathOffset, kLargestMathOffset, m.offset);
}

// The widest scale a reference can have been stored at: 5 V/div behind a x100 probe.
constexpr double kSmallestReferenceScale = 0.01;
constexpr double kLargestReferenceScale = 500;

// Fills a new ReferenceTrace, with no earlier values for an absent key to fall back on; hence the
// demand for every key before one is read.
ReferenceTrace readReference(const Json &object, const std::string &path) {
    const Reader r(object, path, kReferenceKeys);
    ReferenceTrace ref;
    for (const char *key : kReferenceKeys) {
        if (!r.find(key)) throw Refusal{r.name(key) + ": missing (a reference needs every key)"};
    }
    r.word("channel", kChannels, ref.channel);
    r.real("volts_per_div", kSmallestReferenceScale, kLargestReferenceScale, ref.voltsPerDivision);
    r.whole("position", 0, SCOPE_SAMPLE_MAX, ref.position);
    r.whole("timebase", 0, SCOPE_TIMEBASE_COUNT - 1, ref.timebase);
    // The loop above has shown that the key exists, so the pointer is not null.
    const Json &values = *r.find("values");
    if (!values.is_array() || values.size() != ref.values.size())
        Reader::refuse(r.name("values"), values, "a list of 500 trace values");
    for (std::size_t i = 0; i < ref.values.size(); ++i) {
        // Each value is checked under its own name, so an error points to one entry, such as
        // references[0].values[17].
        ref.values[i] = static_cast<uint16_t>(Reader::wholeValue(
            r.name("values") + "[" + std::to_string(i) + "]", values[i], 0, SCOPE_SAMPLE_MAX));
    }
    return ref;
}

// Both slots must be listed, and null empties a slot. To keep the stored references, a document
// leaves out the whole "references" key.
void readReferences(const Json &list, Features &f) {
    if (!list.is_array() || list.size() != kReferenceSlots)
        Reader::refuse("references", list, "a list of 2 references (each an object or null)");
    for (std::size_t slot = 0; slot < kReferenceSlots; ++slot) {
        const std::string path = "references[" + std::to_string(slot) + "]";
        if (list[slot].is_null()) {
            f.references[slot].reset();
        } else {
            f.references[slot] = readReference(list[slot], path);
        }
    }
}

// Runs before the top-level keys are checked, so that a document of a newer version is refused for
// its version and not for a key that this program does not know.
void readVersion(const Json &document) {
    const auto found = document.find("version");
    if (found == document.end())
        throw Refusal{"version: missing; a setup of this program has \"version\": " +
                      std::to_string(kSetupVersion)};
    const Json &v = *found;
    if (!v.is_number_integer()) Reader::refuse("version", v, "a whole number");
    // Unsigned numbers are compared as unsigned: read as int64_t, a huge one could turn negative
    // and miss this message. Version 2 is refused here as newer; 0 and negative numbers get past
    // and are refused by the range check that follows.
    if (v.is_number_unsigned() ? v.get<uint64_t>() > kSetupVersion
                               : v.get<int64_t>() > kSetupVersion)
        throw Refusal{"version: " + shown(v) + " is newer than this program reads (" +
                      std::to_string(kSetupVersion) + ")"};
    Reader::wholeValue("version", v, 1, kSetupVersion);
}

void readDocument(const Json &document, Setup &s) {
    // Reader would refuse this too, but the top object's path is empty and the message would begin
    // without a name.
    if (!document.is_object()) Reader::refuse("the setup", document, "a JSON object");
    readVersion(document);
    const Reader r(document, "", kTopKeys);
    if (const Json *channels = r.find("channels")) readChannels(*channels, s);
    r.whole("timebase", 0, SCOPE_TIMEBASE_COUNT - 1, s.scope.timebase);
    r.word("record", kRecords, s.scope.longRecord);
    r.word("interpolation", kInterpolations, s.scope.interpolation);
    r.word("fft_window", kWindows, s.scope.fftWindow);
    if (const Json *trigger = r.find("trigger")) readTrigger(*trigger, s);
    Features &f = s.scope.features;
    if (const Json *average = r.find("average")) {
        f.average = static_cast<uint32_t>(
            Reader::wholeValue("average", *average, kAverageOff, kMostAveraged));
    }
    if (const Json *persistence = r.find("persistence"))
        readPersistence(*persistence, f.persistence);
    if (const Json *math = r.find("math")) readMath(*math, f.math);
    if (const Json *references = r.find("references")) readReferences(*references, f);
    // The mode follows from the channel switches and has no key of its own. It is set after the
    // channels are read, and also when the document has no "channels".
    s.scope.channelMode = channelModeOf(s);
}

// ----------------------------------------------------------------- writing

Json channelJson(const Setup &s, uint32_t channel) {
    const Options &o = s.scope;
    // The range is written in volts, not as its index in the table, and oneOf finds the index
    // again on reading.
    return {{"on", s.channelOn[channel]},
            {"volts_per_div", voltsPerDivision(voltIndexOf(o, channel))},
            {"coupling", wordOf(kCouplings, channel == 0 ? o.ch1Ac : o.ch2Ac)},
            {"position", positionOf(o, channel)},
            {"probe", o.features.probe[channel]}};
}

Json triggerJson(const Setup &s) {
    const Options &o = s.scope;
    // Both branches of the level are wrapped in Json because ?: needs a common type for the number
    // and the null.
    return {{"source", wordOf(kSources, o.triggerSource)},
            {"slope", wordOf(kSlopes, o.slope)},
            {"level", o.triggerLevel ? Json(*o.triggerLevel) : Json(nullptr)},
            {"position", o.triggerPosition},
            {"sweep", wordOf(kSweeps, s.sweep)}};
}

Json referencesJson(const Features &f) {
    Json list = Json::array();
    for (const auto &ref : f.references) {
        if (!ref) {
            // An empty slot still takes its place in the list: readReferences goes by position and
            // refuses a list of another length.
            list.push_back(nullptr);
            continue;
        }
        list.push_back({{"channel", wordOf(kChannels, ref->channel)},
                        {"volts_per_div", ref->voltsPerDivision},
                        {"position", ref->position},
                        {"timebase", ref->timebase},
                        {"values", ref->values}});
    }
    return list;
}

Json documentOf(const Setup &s) {
    const Options &o = s.scope;
    const Features &f = o.features;
    // ordered_json keeps the keys in the order given here. Braces around pairs that start with a
    // string make an object, while the two channel objects in braces make an array.
    return {{"version", kSetupVersion},
            {"channels", {channelJson(s, 0), channelJson(s, 1)}},
            {"timebase", o.timebase},
            {"record", wordOf(kRecords, o.longRecord)},
            {"interpolation", wordOf(kInterpolations, o.interpolation)},
            {"fft_window", wordOf(kWindows, o.fftWindow)},
            {"trigger", triggerJson(s)},
            {"average", f.average},
            {"persistence",
             {{"mode", wordOf(kPersistenceModes, f.persistence.mode)},
              {"frames", f.persistence.frames}}},
            {"math",
             {{"operation", wordOf(kMathOperations, f.math.operation)},
              {"per_div", f.math.perDivision},
              {"offset", f.math.offset}}},
            {"references", referencesJson(f)}};
}

}  // namespace

Setup setupOf(const Options &o) {
    Setup s;
    s.scope = o;
    // The switches come from what the options digitise; the channel mode stays as copied from
    // them.
    s.channelOn = {digitised(o, 0), digitised(o, 1)};
    return s;
}

// 0 is the first channel alone, 1 the second alone and 2 both. Neither also gives 2, so the mode
// cannot replace channelOn, which tells these two cases apart.
uint16_t channelModeOf(const Setup &setup) {
    if (setup.channelOn[0] == setup.channelOn[1]) return 2;
    return setup.channelOn[0] ? 0 : 1;
}

std::string setupToJson(const Setup &setup, JsonLayout layout) {
    // Indent -1 writes no line breaks, so a reader of lines gets the document as one line. The
    // last argument escapes characters outside ASCII.
    if (layout == JsonLayout::OneLine) return documentOf(setup).dump(-1, ' ', true);
    return documentOf(setup).dump(2) + "\n";
}

std::string setupFromJson(std::string_view text, Setup &setup) {
    Json document;
    try {
        document = Json::parse(text);
    } catch (const Json::parse_error &error) {
        return "not a JSON document (at byte " + std::to_string(error.byte) + ")";
    }
    // The readers change this copy as they go. A refusal in "math", say, comes after the channels
    // and the trigger have been stored, and then the half-changed copy is dropped.
    Setup changed = setup;
    try {
        readDocument(document, changed);
    } catch (const Refusal &refusal) {
        return refusal.message;
    }
    setup = std::move(changed);
    return {};
}

std::string loadSetup(const std::filesystem::path &file, Setup &setup) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return file.string() + ": cannot be read";
    std::ostringstream text;
    // An empty file puts no characters into `text`; the parser then refuses the empty string, so
    // it is reported as not a JSON document.
    text << in.rdbuf();
    if (in.bad()) return file.string() + ": cannot be read";
    if (std::string error = setupFromJson(text.str(), setup); !error.empty())
        return file.string() + ": " + error;
    return {};
}

std::string saveSetup(const std::filesystem::path &file, const Setup &setup) {
    std::filesystem::path partial = file;
    // += extends the file name itself: bench.json gives bench.json.partial in the same directory,
    // which lets the rename stay within one file system.
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << setupToJson(setup);
        // Closing writes out what is still buffered, so a full disk may show only now; the test
        // has to come after it. A file that could not be opened fails the same test.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return file.string() + ": cannot be written";
        }
    }
    std::error_code failed;
    // rename replaces an existing file of that name. The error code overload reports a failure as
    // a value, so the partial file can be removed.
    std::filesystem::rename(partial, file, failed);
    if (failed) {
        // Reuses `failed` for the removal's own result, which is not looked at: the branch has
        // already been chosen.
        std::filesystem::remove(partial, failed);
        return file.string() + ": cannot be written";
    }
    return {};
}

}  // namespace demo
