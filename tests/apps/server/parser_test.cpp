// The program message parser and the parameter values, on their own.
#include <gtest/gtest.h>

#include <cmath>

#include "apps/server/scpi_parser.h"
#include "apps/server/scpi_values.h"

namespace scpi {
namespace {

// A unit's header as "A:B2:C?" (common commands "*X?").
std::string headerOf(const ProgramUnit &unit) {
    // Rebuilds the header from the parsed parts, so a test compares what the parser understood and
    // not the text it was given. Only the star of a common command comes back; the leading colon
    // of a rooted header does not, so ":CHAN1:SCAL 2mV" reads "CHAN1:SCAL".
    std::string text = unit.common ? "*" : "";
    for (std::size_t i = 0; i < unit.path.size(); ++i) {
        if (i) text += ":";
        text += unit.path[i].name;
        // The suffix is optional, and a node without one prints its bare name: "SCAL" and "CHAN1"
        // both come out as they were sent.
        if (unit.path[i].suffix) text += std::to_string(*unit.path[i].suffix);
    }
    return text + (unit.query ? "?" : "");
}

// One input line with everything the parser should make of it. An empty error means the line is
// read to its end.
struct LineCase {
    const char *line;
    std::vector<std::string> headers;  // of the units that parsed
    std::optional<Error> error;        // of the unit that ended the line
};

class LineParsing : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineParsing, GivesItsUnitsAndTheErrorThatEndsTheLine) {
    const LineCase &c = GetParam();
    const Message message = parseLine(c.line);
    std::vector<std::string> headers;
    // Units parsed ahead of an error stay in the message, so the headers are compared for failing
    // lines too.
    for (const ProgramUnit &unit : message.units) headers.push_back(headerOf(unit));
    EXPECT_EQ(headers, c.headers) << c.line;
    // Stops the case on a mismatch, since the comparison below dereferences both optionals.
    ASSERT_EQ(message.error.has_value(), c.error.has_value()) << c.line;
    if (c.error) {
        EXPECT_EQ(message.error->error, *c.error) << c.line;
    }
}

// Names come back in upper case however they were sent, so "*idn?" gives "*IDN?". Parsing ends at
// the first error: "*RST;;*CLS" keeps *RST, reports the empty unit as Syntax and never reaches
// *CLS. One closing ";" after a unit is accepted, while ";" alone is an error.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineParsing,
    ::testing::Values(
        LineCase{"*IDN?", {"*IDN?"}, std::nullopt}, LineCase{"*idn?\r", {"*IDN?"}, std::nullopt},
        LineCase{"", {}, std::nullopt}, LineCase{"   ", {}, std::nullopt},
        // The tree rule: a unit without ":" continues from the last one's node.
        LineCase{":CHAN1:SCAL 2mV;OFFS 0.1", {"CHAN1:SCAL", "CHAN1:OFFS"}, std::nullopt},
        LineCase{":TRIG:SOUR CHAN1;:TIM:SCAL 1e-3", {"TRIG:SOUR", "TIM:SCAL"}, std::nullopt},
        // Common commands leave the path where it was.
        LineCase{":SYST:ERR:NEXT?;*CLS;COUN?",
                 {"SYST:ERR:NEXT?", "*CLS", "SYST:ERR:COUN?"},
                 std::nullopt},
        LineCase{"*RST;", {"*RST"}, std::nullopt},
        LineCase{":syst:set 'a;b,c'", {"SYST:SET"}, std::nullopt},
        LineCase{"*RST;;*CLS", {"*RST"}, Error::Syntax}, LineCase{";", {}, Error::Syntax},
        LineCase{":CHAN1:SCAL 1,,2", {}, Error::MissingParameter},
        LineCase{":SYST:SET 'open", {}, Error::Syntax},
        LineCase{":SYST:SET 'a' b", {}, Error::Syntax},
        LineCase{"*RST;:CH\x01N1:SCAL 1", {"*RST"}, Error::Syntax},
        LineCase{":CHAN1:SCAL \x7f", {}, Error::Syntax}, LineCase{"::CHAN1", {}, Error::Syntax},
        LineCase{":1CHAN", {}, Error::Syntax}, LineCase{"*", {}, Error::Syntax},
        LineCase{":CHAN99999999999:SCAL?", {}, Error::SuffixOutOfRange}));

// The spaces around the first ";" must not end up in the parameter's text. Inside a quoted string
// a doubled quote stands for one, so it''s is read as it's, while the double quotes pass through
// unchanged.
TEST(LineParsing, KeepsParametersAndStringsAsWritten) {
    const Message message = parseLine(":MEAS:FREQ? CHAN2 ; :SYST:SET 'it''s \"json\"'");
    ASSERT_EQ(message.units.size(), 2u);
    ASSERT_EQ(message.units[0].parameters.size(), 1u);
    EXPECT_EQ(message.units[0].parameters[0].text, "CHAN2");
    EXPECT_EQ(message.units[1].parameters[0].kind, Parameter::Kind::String);
    EXPECT_EQ(message.units[1].parameters[0].text, "it's \"json\"");
}

// The capitals of the pattern are its short form. Only that or the whole word matches, in either
// case: CHANnel takes "chan" and "Channel", but neither "CHANN", which lies between the two, nor
// "CHA", which is too short.
TEST(HeaderForms, ShortAndLongFormsCaseAside) {
    EXPECT_TRUE(namesNode("CHANnel", "chan"));
    EXPECT_TRUE(namesNode("CHANnel", "Channel"));
    EXPECT_FALSE(namesNode("CHANnel", "CHANN"));
    EXPECT_FALSE(namesNode("CHANnel", "CHA"));
    EXPECT_TRUE(namesNode("VPP", "vpp"));
}

struct NumberCase {
    const char *text;
    Unit unit;
    std::optional<double> value;  // empty: an error
    Error error = Error::Command;
};

class NumberParsing : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberParsing, TakesMultipliersAndUnits) {
    const NumberCase &c = GetParam();
    // The parameter is built by hand, so these cases rest on toNumber alone and not on how
    // parseLine splits a line.
    const auto parsed = toNumber({Parameter::Kind::Token, c.text}, c.unit);
    ASSERT_EQ(parsed.value.has_value(), c.value.has_value()) << c.text;
    if (c.value) {
        // The tolerance is relative because the values run from 5e-4 to 2e6; for 25 it allows
        // 2.5e-11.
        EXPECT_NEAR(parsed.value->value, *c.value, std::abs(*c.value) * 1e-12) << c.text;
    } else {
        EXPECT_EQ(parsed.error.error, c.error) << c.text;
    }
}

// The unit decides what M means: "2 MV" is 2 millivolts and "2MAV" 2 megavolts, but "1MHZ" is a
// megahertz. A bad unit gives InvalidSuffix, a word such as "nan" DataType. The two overflows
// differ: "1e999" does not fit a double as written and is Syntax, while "1e305PEV" fits until the
// multiplier of 1e15 is applied and is DataOutOfRange.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberParsing,
    ::testing::Values(NumberCase{"2mV", Unit::Volt, 2e-3}, NumberCase{"2 MV", Unit::Volt, 2e-3},
                      NumberCase{"500us", Unit::Second, 500e-6},
                      NumberCase{"+1.5E-3", Unit::Second, 1.5e-3},
                      NumberCase{"1MHZ", Unit::Hertz, 1e6}, NumberCase{"2MAV", Unit::Volt, 2e6},
                      NumberCase{"25", Unit::Percent, 25}, NumberCase{"25PCT", Unit::Percent, 25},
                      NumberCase{"3k", Unit::None, 3e3},
                      NumberCase{"2S", Unit::Volt, std::nullopt, Error::InvalidSuffix},
                      NumberCase{"2 volts", Unit::Volt, std::nullopt, Error::InvalidSuffix},
                      NumberCase{"ON", Unit::Volt, std::nullopt, Error::DataType},
                      NumberCase{"1e999", Unit::Volt, std::nullopt, Error::Syntax},
                      NumberCase{"nan", Unit::Volt, std::nullopt, Error::DataType},
                      NumberCase{"-", Unit::Volt, std::nullopt, Error::Syntax},
                      NumberCase{"1e305PEV", Unit::Volt, std::nullopt, Error::DataOutOfRange}));

// The words are reported as a kind and not as a figure, in short or long form and in either case.
TEST(NumberParsing, KnowsMinimumMaximumAndDefault) {
    EXPECT_EQ(toNumber({Parameter::Kind::Token, "max"}, Unit::Volt).value->kind,
              Number::Kind::Maximum);
    EXPECT_EQ(toNumber({Parameter::Kind::Token, "MINimum"}, Unit::Volt).value->kind,
              Number::Kind::Minimum);
    EXPECT_EQ(toNumber({Parameter::Kind::Token, "DEF"}, Unit::Volt).value->kind,
              Number::Kind::Default);
    // A quoted "1" is a string and is refused, though its text would read as a number.
    EXPECT_EQ(toNumber({Parameter::Kind::String, "1"}, Unit::Volt).error.error, Error::DataType);
}

TEST(ChoiceParsing, NamesTheAllowedKeywords) {
    constexpr Keyword kSlopes[] = {{"POSitive", 0}, {"NEGative", 1}};
    // The result is the number paired with the keyword in the table, here 1 for NEGative.
    EXPECT_EQ(*toChoice({Parameter::Kind::Token, "neg"}, kSlopes).value, 1);
    const auto wrong = toChoice({Parameter::Kind::Token, "UP"}, kSlopes);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error.error, Error::IllegalParameterValue);
    // The detail lists the accepted keywords joined by "|", in the spelling of the table.
    EXPECT_NE(wrong.error.detail.find("POSitive|NEGative"), std::string::npos);
    // The second argument is the number of channels. Channels count from 1, so with 2 of them
    // CHAN0 and CHAN3 both fall outside.
    EXPECT_EQ(*toChannel({Parameter::Kind::Token, "CHANnel2"}, 2).value, 2u);
    EXPECT_FALSE(toChannel({Parameter::Kind::Token, "CHAN3"}, 2));
    EXPECT_FALSE(toChannel({Parameter::Kind::Token, "CHAN0"}, 2));
}

}  // namespace
}  // namespace scpi
