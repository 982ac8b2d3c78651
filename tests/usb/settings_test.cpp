// The settings text of the USB driver table: every accepted form, and the
// one-line refusal of each kind of bad entry.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "usb/settings.h"

namespace scope::test {
namespace {

using usb::parseSettings;
using usb::Settings;

// Every field, so that a case compares all of them and shows the difference.
std::string describe(const Settings &s) {
    // A field added to Settings has to be written here as well, or a case that gets it wrong still
    // passes.
    std::ostringstream out;
    const auto ids = [&out](const char *name, const std::vector<usb::Identity> &list) {
        out << name << "=";
        // The list keeps its order, and ids print in hex without padding: {0xF055, 0x00AB} becomes
        // "f055:ab,". std::hex stays set on the stream, so std::dec has to follow, or the numbers
        // after the lists would print in hex too.
        for (const auto &id : list)
            out << std::hex << id.vendor << ":" << id.product << std::dec << ",";
        out << " ";
    };
    ids("ids", s.ids);
    ids("loader_ids", s.loaderIds);
    // int{} prints a number where a byte-wide field would come out as a character, and the braces
    // refuse to compile if the field's type could hold more than an int.
    out << "interface=" << int{s.interfaceNumber} << " altsetting=" << int{s.altsetting};
    // -1 marks an endpoint that was not given and cannot be mistaken for a parsed address; 0x8F
    // prints as 143.
    out << " out=" << (s.outEndpoint ? int{*s.outEndpoint} : -1);
    out << " in=" << (s.inEndpoint ? int{*s.inEndpoint} : -1) << " timeout=" << s.timeoutMs;
    for (std::size_t unit = 0; unit < s.pins.size(); ++unit) {
        // A unit without a pin prints just its name, and port and serial are tested separately, so
        // a parser that filled both for one unit would not match its case.
        const auto &pin = s.pins[unit];
        out << " unit" << unit << "=";
        if (pin.port) out << int{pin.port->bus} << "-" << usb::portText(*pin.port);
        if (pin.serial) out << "serial:" << *pin.serial;
    }
    out << " pinned_only=" << s.pinnedOnly << " linger=" << s.linger << " debug=" << s.debug
        << " winusb=" << s.winusb << " guid=" << s.guid;
    return out.str();
}

// A row states only what its text changes. The fields it leaves out are compared too, and must
// still have their defaults.
struct Accepted {
    // Becomes the end of the test's name, so gtest needs it unique within the table and made of
    // letters, digits and underscores.
    const char *name;
    const char *text;
    std::function<void(Settings &)> expect;  // applied to the defaults
};

// The rows also fix the shape of the text: blanks or newlines part the entries, and a # drops the
// rest of its line. A text with no entries is valid and gives the defaults.
const Accepted kAccepted[] = {
    {"empty", "", [](Settings &) {}},
    {"only_comments_and_blanks", "  # nothing here\n\t\r\n# ids=zzzz\n", [](Settings &) {}},
    {"ids_upper_and_lower_hex", "ids=f055:0001,F055:00Ab",
     [](Settings &s) {
         s.ids = {{0xF055, 0x0001}, {0xF055, 0x00AB}};
     }},
    {"loader_ids", "loader_ids=f055:0002",
     [](Settings &s) {
         s.loaderIds = {{0xF055, 2}};
     }},
    {"interface_and_altsetting", "interface=2 altsetting=255",
     [](Settings &s) {
         // 255 is the top of the range; 256 is among the refused rows.
         s.interfaceNumber = 2;
         s.altsetting = 255;
     }},
    {"endpoints", "out=0x02\nin=0x8F",
     [](Settings &s) {
         // Bit 7 of a USB endpoint address gives the direction: 0x02 has it clear for OUT, 0x8F
         // has it set for IN, with endpoint number 15.
         s.outEndpoint = 0x02;
         s.inEndpoint = 0x8F;
     }},
    {"timeout_forever", "timeout=0", [](Settings &s) { s.timeoutMs = 0; }},
    {"timeout_largest", "timeout=4294967295", [](Settings &s) { s.timeoutMs = 4294967295u; }},
    {"pins_by_port_and_serial", "unit0=1-4 unit3=2-1.3.7 unit1=serial:AB-12:x",
     [](Settings &s) {
         // 1-4 is bus 1, port 4, and 2-1.3.7 is bus 2 followed by ports 1, 3 and 7 in that order.
         // A serial runs on after the first colon, so AB-12:x keeps its own. Units may come in any
         // order.
         s.pins[0].port = usb::PortPath{1, {4}};
         s.pins[3].port = usb::PortPath{2, {1, 3, 7}};
         s.pins[1].serial = "AB-12:x";
     }},
    {"pin_seven_ports_deep", "unit2=3-1.2.3.4.5.6.7",
     [](Settings &s) {
         // Seven ports is the longest path taken; the same path with an eighth is refused below.
         s.pins[2].port = usb::PortPath{3, {1, 2, 3, 4, 5, 6, 7}};
     }},
    {"flags", "pinned_only=1 linger=1 debug=1 # trailing comment",
     [](Settings &s) { s.pinnedOnly = s.linger = s.debug = true; }},
    {"flags_off", "linger=0 debug=0", [](Settings &) {}},
    {"comment_right_after_a_value", "ids=f055:0001#no blank before",
     [](Settings &s) {
         s.ids = {{0xF055, 1}};
     }},
    {"winusb_with_guid", "winusb=1 guid={0123abcd-ABCD-0123-4567-89abcdefABCD}",
     [](Settings &s) {
         s.winusb = true;
         // The GUID is kept as the text was written, with its braces and mixed case.
         s.guid = "{0123abcd-ABCD-0123-4567-89abcdefABCD}";
     }},
    // Every key WinUSB serves besides its own.
    {"winusb_with_the_keys_it_serves",
     "winusb=1 guid={0123abcd-abcd-0123-4567-89abcdefabcd} ids=f055:0001 interface=1 "
     "altsetting=2 out=0x02 in=0x81 timeout=0 unit2=serial:AB12 pinned_only=1 linger=1 debug=1",
     [](Settings &s) {
         // loader_ids and a BUS-PORT pin are left out because winusb=1 refuses both; the pin here
         // is by serial.
         s.winusb = true;
         s.guid = "{0123abcd-abcd-0123-4567-89abcdefabcd}";
         s.ids = {{0xF055, 1}};
         s.interfaceNumber = 1;
         s.altsetting = 2;
         s.outEndpoint = 0x02;
         s.inEndpoint = 0x81;
         s.timeoutMs = 0;
         s.pins[2].serial = "AB12";
         s.pinnedOnly = s.linger = s.debug = true;
     }},
};

class AcceptedSettings : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedSettings, GiveTheirFields) {
    const auto parsed = parseSettings(GetParam().text);
    // Ends the case when the text was refused, since the optional dereferenced below would be
    // empty.
    ASSERT_TRUE(parsed.settings) << parsed.error;
    EXPECT_TRUE(parsed.error.empty());
    // Starts from a default Settings, on which the row's function then makes its changes.
    Settings expected;
    GetParam().expect(expected);
    EXPECT_EQ(describe(*parsed.settings), describe(expected));
}

// The empty first argument leaves the suite's name without a prefix. The lambda receives gtest's
// wrapper around the row, hence param.param.
INSTANTIATE_TEST_SUITE_P(, AcceptedSettings, testing::ValuesIn(kAccepted),
                         [](const auto &param) { return std::string(param.param.name); });

// The table above compares against a default Settings, so a changed default would alter both sides
// and go unnoticed there. The numbers are written out here to catch that.
TEST(Settings, DefaultsAreInterfaceZeroAndFiveSeconds) {
    const auto parsed = parseSettings("ids=f055:0001");
    ASSERT_TRUE(parsed.settings);
    EXPECT_EQ(parsed.settings->interfaceNumber, 0u);
    EXPECT_EQ(parsed.settings->altsetting, 0u);
    EXPECT_EQ(parsed.settings->timeoutMs, 5000u);
    EXPECT_FALSE(parsed.settings->outEndpoint);
    EXPECT_FALSE(parsed.settings->linger);
}

// The text must yield no settings, and each fragment must occur somewhere in the error; the
// wording around the fragments is free.
struct Refused {
    const char *name;
    const char *text;
    std::vector<const char *> named;  // what the one line must say
};

// Several rows sit just past an accepted limit: 256 for interface, 4294967296 (one more than a
// uint32_t holds) for timeout, unit4 after unit3. In guid_with_a_short_group the groups have 3 and
// 5 digits instead of 4 and 4, so the total length is right and only the place of the dash is
// wrong. Other rows hold entries that are good alone and refused for their company, such as out
// without in, or guid without winusb=1.
const Refused kRefused[] = {
    {"unknown_key", "ids=f055:0001 colour=red", {"unknown key 'colour'", "ids, loader_ids"}},
    {"key_in_other_case", "IDS=f055:0001", {"unknown key 'IDS'"}},
    {"no_equals", "ids", {"'ids'", "key=value"}},
    {"empty_key", "=1", {"unknown key ''"}},
    {"given_twice", "debug=1 debug=0", {"'debug'", "twice"}},
    {"ids_empty", "ids=", {"bad value '' for ids", "VVVV:PPPP"}},
    {"ids_three_digits", "ids=f05:0001", {"'f05:0001' for ids", "four hex digits"}},
    {"ids_not_hex", "ids=f055:00g1", {"'f055:00g1' for ids"}},
    {"ids_no_colon", "ids=f0550001", {"'f0550001' for ids"}},
    {"ids_trailing_comma", "ids=f055:0001,", {"'f055:0001,' for ids"}},
    {"loader_ids_bad", "loader_ids=xyz", {"'xyz' for loader_ids"}},
    {"interface_too_large", "interface=256", {"'256' for interface", "0 to 255"}},
    {"interface_negative", "interface=-1", {"'-1' for interface"}},
    {"altsetting_not_a_number", "altsetting=one", {"'one' for altsetting"}},
    {"out_without_0x", "out=02 in=0x81", {"'02' for out", "0xNN"}},
    {"out_is_an_in_address", "out=0x81 in=0x82", {"'0x81' for out", "OUT endpoint"}},
    {"in_is_an_out_address", "out=0x01 in=0x02", {"'0x02' for in", "IN endpoint"}},
    {"endpoint_zero", "out=0x00 in=0x81", {"'0x00' for out"}},
    {"out_alone", "out=0x01", {"out and in", "both"}},
    {"in_alone", "in=0x81", {"out and in", "both"}},
    {"timeout_too_large", "timeout=4294967296", {"'4294967296' for timeout", "MS"}},
    {"timeout_with_unit", "timeout=5s", {"'5s' for timeout"}},
    {"unit_index_four", "unit4=1-1", {"unknown key 'unit4'"}},
    {"unit_without_ports", "unit0=1", {"'1' for unit0", "BUS-PORT"}},
    {"unit_bus_zero", "unit0=0-1", {"'0-1' for unit0"}},
    {"unit_empty_port", "unit1=1-2..3", {"'1-2..3' for unit1"}},
    {"unit_eight_ports", "unit1=1-1.2.3.4.5.6.7.8", {"'1-1.2.3.4.5.6.7.8' for unit1"}},
    {"unit_empty_serial", "unit2=serial:", {"'serial:' for unit2", "serial:TEXT"}},
    {"flag_other_than_0_or_1", "linger=yes", {"'yes' for linger", "0 or 1"}},
    {"pinned_only_two", "pinned_only=2", {"'2' for pinned_only"}},
    {"guid_without_braces", "guid=0123abcd-abcd-0123-4567-89abcdefabcd", {"for guid", "{XXXXXXXX"}},
    {"guid_not_hex", "guid={0123abcd-abcd-0123-4567-89abcdefabcz}", {"for guid"}},
    {"winusb_without_guid", "winusb=1", {"winusb=1 needs guid"}},
    {"winusb_off_without_guid",
     "winusb=0 guid={0123abcd-abcd-0123-4567-89abcdefabcd}",
     {"guid=", "goes with winusb=1"}},
    {"guid_without_winusb",
     "ids=f055:0001 guid={0123abcd-abcd-0123-4567-89abcdefabcd}",
     {"guid=", "goes with winusb=1"}},
    {"guid_with_a_short_group",
     "winusb=1 guid={0123abcd-abc-00123-4567-89abcdefabcd}",
     {"for guid"}},
    {"winusb_port_pin",
     "winusb=1 guid={0123abcd-abcd-0123-4567-89abcdefabcd} unit3=1-2",
     {"unit3=BUS-PORT", "no port path", "unit3=serial:TEXT"}},
    {"winusb_loader_ids",
     "winusb=1 guid={0123abcd-abcd-0123-4567-89abcdefabcd} loader_ids=f055:0002",
     {"loader_ids", "libusb only"}},
};

class RefusedSettings : public testing::TestWithParam<Refused> {};

TEST_P(RefusedSettings, NameTheEntryInOneLine) {
    const auto parsed = parseSettings(GetParam().text);
    EXPECT_FALSE(parsed.settings);
    // A newline at the very end counts as well, so the error has to come without one.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
    // The fragments are checked one by one in no set order, and a missing one does not stop the
    // others from being checked.
    for (const char *part : GetParam().named)
        EXPECT_NE(parsed.error.find(part), std::string::npos)
            << parsed.error << "\n  lacks: " << part;
}

INSTANTIATE_TEST_SUITE_P(, RefusedSettings, testing::ValuesIn(kRefused),
                         [](const auto &param) { return std::string(param.param.name); });

// Settings that parse, and whether each build's backend serves them: WinUSB
// only on the Windows build, libusb only on the Linux one.
TEST(Settings, EachBackendRefusesTheOthersSettings) {
    struct Case {
        const char *text;
        usb::Backend backend;
        const char *refusal;  // empty: served
    };
    // The empty text parses and leaves winusb off, which is why the Windows backend still turns it
    // down.
    const Case cases[] = {
        {"ids=f055:0001", usb::Backend::Libusb, ""},
        {"winusb=1 guid={0123abcd-abcd-0123-4567-89abcdefabcd}", usb::Backend::Libusb,
         "WinUSB needs the Windows build"},
        {"winusb=1 guid={0123abcd-abcd-0123-4567-89abcdefabcd}", usb::Backend::Winusb, ""},
        {"ids=f055:0001", usb::Backend::Winusb, "WinUSB only: give winusb=1 guid="},
        {"", usb::Backend::Winusb, "WinUSB only"},
    };
    for (const Case &c : cases) {
        const auto parsed = parseSettings(c.text);
        // Each text has to pass the parser first: the refusal under test comes from refusalFor, in
        // a second step that knows the backend.
        ASSERT_TRUE(parsed.settings) << c.text << ": " << parsed.error;
        const auto refusal = usb::refusalFor(*parsed.settings, c.backend);
        if (std::string(c.refusal).empty()) {
            // The message dereferences refusal only when the check fails, and then it holds a
            // text.
            EXPECT_FALSE(refusal) << c.text << ": " << *refusal;
        } else {
            ASSERT_TRUE(refusal) << c.text;
            EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
            EXPECT_EQ(refusal->find('\n'), std::string::npos) << *refusal;
        }
    }
}

// One bad entry anywhere refuses the good ones around it too.
TEST(Settings, OneBadEntryRefusesTheWholeText) {
    // Good entries stand before and after the bad one. No partly filled settings may come back,
    // and the error still has to name the entry at fault.
    const auto parsed = parseSettings("ids=f055:0001\nlinger=1\ntimeout=soon\ndebug=1\n");
    EXPECT_FALSE(parsed.settings);
    EXPECT_NE(parsed.error.find("'soon' for timeout"), std::string::npos) << parsed.error;
}

}  // namespace
}  // namespace scope::test
