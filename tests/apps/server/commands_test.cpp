// The command set through the sessions, on the simulator: settings and their
// queries, the error queue after each kind of bad command, captures and
// their waveforms, and what each client keeps to itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "scope/scopelink.h"
#include "server_fixture.h"

namespace server::testing {
namespace {

// Sends command lines to the server's sessions and compares the text and the errors that come
// back. A test opens clients with connect() and mostly talks through ask(); it calls
// session->receive() directly where something must happen while a capture is still under way.
// errors() empties a client's queue, so each check counts what was queued since the last one. Two
// tables drive the parameterized suites, and caseName turns a row's name into the test's name, so
// names must be unique within a table and use only letters, digits and underscores. The simulated
// signals have known frequency and amplitude, which give the expected measurements.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case> &param) {
    return param.param.name;
}

// One row of the settings table: a command, the query that reads it back, and the exact response.
// Rows mix long and short headers and upper and lower case to cover the spellings accepted.
struct SettingCase {
    const char *name;
    const char *command;
    const char *query;
    const char *answer;  // with its LF
};

class Settings : public ServerFixture, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(Settings, QueryGivesWhatTheCommandSet) {
    const SettingCase &c = GetParam();
    TestClient &client = connect();
    // A command that sets something sends no response, so the text is empty.
    EXPECT_EQ(ask(client, c.command), "");
    EXPECT_EQ(ask(client, c.query), c.answer);
    EXPECT_TRUE(errors(client).empty());
}

// After a semicolon, a header without a leading colon continues in the same subsystem:
// ":CHAN1:PROB 10;SCAL 2" sets the scale of channel 1. The answers to such a line come back joined
// by semicolons, as in "2;10". The time base rounds to the nearest step, so 450us gives 0.0004,
// whereas a channel scale rounds up.
INSTANTIATE_TEST_SUITE_P(
    Subsystems, Settings,
    ::testing::Values(
        SettingCase{"scale", ":CHAN1:SCAL 1", ":CHAN1:SCAL?", "1\n"},
        // A scale between two ranges takes the larger one, which shows it all.
        SettingCase{"scale_snaps_up", ":CHANnel2:SCALe 300mV", ":CHAN2:SCAL?", "0.5\n"},
        SettingCase{"scale_max", ":CHAN1:SCAL MAX", ":CHAN1:SCAL?", "5\n"},
        SettingCase{"probe_scales", ":CHAN1:PROB 10;SCAL 2", ":CHAN1:SCAL?;PROB?", "2;10\n"},
        SettingCase{"coupling", ":chan2:coup ac", ":CHAN2:COUP?", "AC\n"},
        SettingCase{"offset", ":CHAN1:OFFS 0.5", ":CHAN1:OFFS?", "0.5\n"},
        SettingCase{"display", ":CHAN2:DISP OFF", ":CHAN2:DISP?", "0\n"},
        SettingCase{"timebase", ":TIM:SCAL 1ms", ":TIM:SCAL?", "0.001\n"},
        SettingCase{"timebase_nearest", ":TIM:SCAL 450us", ":TIM:SCAL?", "0.0004\n"},
        SettingCase{"position", ":TIM:POS 25", ":TIM:POS?", "25\n"},
        SettingCase{"points", ":ACQ:POIN 32768", ":ACQ:POIN?", "32768\n"},
        SettingCase{"average", ":ACQ:TYPE AVER;COUN 16", ":ACQ:TYPE?;COUN?", "AVER;16\n"},
        SettingCase{"source", ":TRIG:SOUR EXT", ":TRIG:SOUR?", "EXT\n"},
        SettingCase{"slope", ":TRIGger:SLOPe NEGative", ":TRIG:SLOP?", "NEG\n"},
        SettingCase{"level", ":TRIG:LEV 250mV", ":TRIG:LEV?", "0.25\n"},
        SettingCase{"sweep", ":TRIG:SWE NORM", ":TRIG:SWE?", "NORM\n"},
        SettingCase{"unplugged", ":SIM:PLUG OFF", ":SIMulation:PLUG?", "0\n"},
        SettingCase{"plugged_back", ":SIMulation:PLUG 0;PLUG ON", ":SIM:PLUG?", "1\n"},
        SettingCase{"format", ":WAV:FORM WORD;BYT MSBF", ":WAV:FORM?;BYT?", "WORD;MSBF\n"},
        SettingCase{"wave_source", ":WAV:SOUR CHAN2;POIN SCR", ":WAV:SOUR?;POIN?", "CHAN2;SCR\n"}),
    caseName<SettingCase>);

// One row of the bad commands: the line to send and the code of the single error it must queue.
struct BadCase {
    const char *name;
    const char *line;
    int code;
};

class BadCommands : public ServerFixture, public ::testing::WithParamInterface<BadCase> {};

// Each bad command queues its error, and only that, and changes nothing.
TEST_P(BadCommands, QueueTheirErrorAndChangeNothing) {
    const BadCase &c = GetParam();
    TestClient &client = connect();
    // The setup document serves as a snapshot of the settings, so one comparison covers whatever a
    // bad command might have touched.
    const std::string before = ask(client, ":SYST:SET?");
    EXPECT_EQ(ask(client, c.line), "");
    const std::vector<std::string> queued = errors(client);
    // Ends the test on an empty queue, since the next check reads its first entry.
    ASSERT_EQ(queued.size(), 1u) << c.line;
    EXPECT_EQ(codeOf(queued[0]), c.code) << queued[0];
    EXPECT_EQ(ask(client, ":SYST:SET?"), before);
}

// Negative codes are the standard SCPI ones; 206 is the server's own for a setup document it
// refuses. The "syntax" row ends in a valid command, :CHAN1:SCAL 1, which must not run either: the
// scale has to stay at its default of 0.5.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BadCommands,
    ::testing::Values(
        BadCase{"undefined_header", ":CHAN1:FOO 1", -113}, BadCase{"query_only", "*IDN", -113},
        BadCase{"command_only", ":RUN?", -113}, BadCase{"suffix", ":CHAN3:SCAL 1", -114},
        BadCase{"syntax", ";;:CHAN1:SCAL 1", -102}, BadCase{"binary", "\x01\xff\xfe", -102},
        BadCase{"data_type", ":CHAN1:SCAL 'one'", -104},
        BadCase{"not_a_number", ":CHAN1:SCAL ON", -104},
        BadCase{"not_allowed", ":CHAN1:COUP AC,DC", -108}, BadCase{"missing", ":CHAN1:SCAL", -109},
        BadCase{"invalid_suffix", ":CHAN1:SCAL 2S", -131},
        BadCase{"out_of_range", ":CHAN1:SCAL 100", -222},
        BadCase{"position_range", ":TIM:POS 101", -222},
        BadCase{"level_range", ":TRIG:LEV 10", -222},
        BadCase{"illegal_value", ":CHAN1:COUP XY", -224}, BadCase{"probe", ":CHAN1:PROB 5", -224},
        BadCase{"plug_value", ":SIM:PLUG MAYBE", -224},
        BadCase{"setup_json", ":SYST:SET '{\"version\":2}'", 206},
        BadCase{"setup_source", ":SYST:SET '{\"trigger\":{\"source\":\"source 2\"}}'", 206},
        BadCase{"setup_range", ":SYST:SET '{\"version\":1,\"channels\":[],\"timebase\":99}'", 206}),
    caseName<BadCase>);

TEST_F(ServerFixture, ErrorTextNamesTheValueAndTheRange) {
    TestClient &client = connect();
    ask(client, ":CHAN1:SCAL 100");
    const std::vector<std::string> queued = errors(client);
    ASSERT_EQ(queued.size(), 1u);
    // The message spells the header in its long form although the command used the short one.
    EXPECT_NE(queued[0].find("CHANnel1:SCALe 100 V/div"), std::string::npos) << queued[0];
    EXPECT_NE(queued[0].find("0.01 to 5"), std::string::npos) << queued[0];
}

TEST_F(ServerFixture, ErrorQueueOverflowsIntoItsLastEntryAndClears) {
    TestClient &client = connect();
    // 40 errors go into a queue of 32. The first 31 stay, and the last place holds -350 for the
    // overflow, so the newest errors are lost and not the oldest.
    for (int i = 0; i < 40; ++i) ask(client, ":NOPE");
    EXPECT_EQ(ask(client, ":SYST:ERR:COUN?"), "32\n");
    const std::vector<std::string> queued = errors(client);
    ASSERT_EQ(queued.size(), 32u);
    EXPECT_EQ(codeOf(queued.front()), -113);
    EXPECT_EQ(codeOf(queued.back()), -350);
    // errors() has emptied the queue, so *CLS needs a new error to clear.
    ask(client, ":NOPE");
    ask(client, "*CLS");
    EXPECT_EQ(ask(client, ":SYST:ERR:COUN?"), "0\n");
}

// The order of the queries matters, because reading *ESR? clears the register. Without the read
// that gives 32, the later execution error would answer 48 instead of 16.
TEST_F(ServerFixture, EventStatusAndStatusByteFollowTheErrors) {
    TestClient &client = connect();
    EXPECT_EQ(ask(client, "*ESR?"), "128\n");  // power on
    EXPECT_EQ(ask(client, "*ESR?"), "0\n");
    ask(client, ":NOPE");
    // Only the error queue's bit, 4, is set: the command error is in the event register too, but
    // no event is enabled yet.
    EXPECT_EQ(ask(client, "*STB?"), "4\n");  // an error waits
    ask(client, "*ESE 32");
    // Enabling event 32 adds the event summary bit: 4 + 32 = 36.
    EXPECT_EQ(ask(client, "*STB?"), "36\n");
    EXPECT_EQ(ask(client, "*ESR?"), "32\n");  // command error
    ask(client, ":CHAN1:SCAL 100");
    EXPECT_EQ(ask(client, "*ESR?"), "16\n");  // execution error
    ask(client, "*OPC");
    // *OPC sets bit 1 of the event register once operations are complete, while *OPC? answers with
    // its own 1 in the output.
    EXPECT_EQ(ask(client, "*ESR?;*OPC?"), "1;1\n");
}

TEST_F(ServerFixture, ResetRestoresTheDefaultSetup) {
    TestClient &client = connect();
    const std::string defaults = ask(client, ":SYST:SET?");
    ask(client, ":CHAN1:SCAL 2;:TIM:SCAL 10us;:TRIG:SLOP NEG;:WAV:FORM ASC");
    // Makes sure the settings took effect; otherwise the comparison after *RST would pass without
    // a reset.
    EXPECT_NE(ask(client, ":SYST:SET?"), defaults);
    ask(client, "*RST");
    EXPECT_EQ(ask(client, ":SYST:SET?"), defaults);
    // *RST also takes the client's own waveform format back to BYTE.
    EXPECT_EQ(ask(client, ":WAV:FORM?"), "BYTE\n");
}

TEST_F(ServerFixture, SetupComesBackThroughItsJson) {
    TestClient &client = connect();
    ask(client, ":CHAN2:SCAL 0.1;:CHAN2:COUP AC;:TIM:POS 10;:ACQ:TYPE AVER");
    std::string json = ask(client, ":SYST:SET?");
    // Drops the LF that ends the response; left inside the quoted argument, it would end the
    // command line early. The document's double quotes do not clash with the single quotes around
    // it.
    json.pop_back();
    ask(client, "*RST");
    ask(client, ":SYST:SET '" + json + "'");
    EXPECT_TRUE(errors(client).empty());
    EXPECT_EQ(ask(client, ":CHAN2:SCAL?;COUP?;:TIM:POS?;:ACQ:TYPE?"), "0.1;AC;10;AVER\n");
}

// The screen's setup document carries every shared setting, the trigger
// level as a position of the source channel's scale among them.
TEST_F(ServerFixture, SetupDocumentKeepsProbeLevelSweepAndChannels) {
    TestClient &client = connect();
    const std::string settings =
        ":CHAN1:PROB 10;SCAL 2;:CHAN2:DISP OFF;:ACQ:POIN 32768;:ACQ:TYPE AVER;COUN 16;"
        ":TRIG:SLOP NEG;SWE SING;LEV 2.5";
    const std::string queries =
        ":CHAN1:PROB?;SCAL?;:CHAN2:DISP?;:ACQ:POIN?;:ACQ:TYPE?;COUN?;"
        ":TRIG:SLOP?;SWE?;LEV?";
    ask(client, settings);
    // The expected text is the server's own answer before the reset, so the level is compared with
    // what the server reported and not with the 2.5 that was sent.
    const std::string expected = ask(client, queries);
    std::string json = ask(client, ":SYST:SET?");
    // The one newline is the LF that ends the response.
    EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 1) << json;  // one line
    json.pop_back();
    ask(client, "*RST");
    // The reset must change the answers, or the restore below would prove nothing.
    ASSERT_NE(ask(client, queries), expected);
    ask(client, ":SYST:SET '" + json + "'");
    EXPECT_TRUE(errors(client).empty());
    EXPECT_EQ(ask(client, queries), expected);
}

TEST_F(ServerFixture, IdentityNeedsNoCapture) {
    TestClient &client = connect();
    const std::string identity = ask(client, "*IDN?");
    EXPECT_EQ(identity.rfind("scope,", 0), 0u) << identity;
    // Three commas separate the four fields of the identity.
    EXPECT_EQ(std::count(identity.begin(), identity.end(), ','), 3);
    EXPECT_EQ(ask(client, "*TST?"), "0\n");
}

// ------------------------------------------------------------ captures

std::vector<double> preambleOf(const std::string &response) {
    std::vector<double> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = response.find(',', start);
        // For the last field comma is npos, and substr then runs to the end of the response; stod
        // stops at the LF. A field that is not a number makes stod throw, which fails the test.
        fields.push_back(std::stod(response.substr(start, comma - start)));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

TEST_F(ServerFixture, DigitizedSineComesBackInVoltsWithinOneCount) {
    TestClient &client = connect();
    // *OPC? answers after the capture ahead of it has ended, so the queries below find a finished
    // record.
    EXPECT_EQ(ask(client, ":DIG;*OPC?"), "1\n");
    const std::vector<double> pre = preambleOf(ask(client, ":WAV:PRE?"));
    // The checks below index up to field 9, so the count comes first. Those they use are the
    // points (2), the sample interval (4), the time of index 0 (5), and the volts per code, volt
    // offset and reference code (7 to 9).
    ASSERT_EQ(pre.size(), 10u);
    EXPECT_EQ(pre[2], SCOPE_SHORT_RECORD_SAMPLES);
    EXPECT_DOUBLE_EQ(pre[4], 1e-6);  // 1 MS/s
    const Block block = parseBlock(ask(client, ":WAV:DATA?"));
    // Just the LF may follow the counted bytes of the block.
    EXPECT_EQ(block.rest, "\n");
    ASSERT_EQ(block.bytes.size(), SCOPE_SHORT_RECORD_SAMPLES);
    double high = -1e9, low = 1e9;
    for (const char byte : block.bytes) {
        // The cast matters where char is signed: code 192 would otherwise read as -64. At the
        // default scale a code is 1/64 V about 128, so 192 gives (192 - 128) / 64 = 1 V.
        const double volts = (static_cast<uint8_t>(byte) - pre[9]) * pre[7] + pre[8];
        high = std::max(high, volts);
        low = std::min(low, volts);
    }
    const double count = pre[7];
    EXPECT_NEAR(high, 1.0, count);
    EXPECT_NEAR(low, -1.0, count);
    // Index 0 lies before the trigger by the trigger position's share of the record.
    EXPECT_NEAR(pre[5], -0.5 * SCOPE_SHORT_RECORD_SAMPLES * 1e-6, 1e-6);
}

TEST_F(ServerFixture, WordAsciiAndScreenPointsDescribeTheSameCapture) {
    TestClient &client = connect();
    // A single capture serves the whole test; the format changes below only alter how the same
    // record is sent.
    ask(client, ":DIG");
    const Block bytes = parseBlock(ask(client, ":WAV:DATA?"));
    ask(client, ":WAV:FORM WORD");
    const Block words = parseBlock(ask(client, ":WAV:DATA?"));
    // Keeps the index 2 * i + 1 in the loop within the block.
    ASSERT_EQ(words.bytes.size(), 2 * bytes.bytes.size());
    // Steps of 997 spot-check the record along its length instead of comparing each sample.
    for (std::size_t i = 0; i < bytes.bytes.size(); i += 997) {
        // Little-endian, the BYTE code in the high byte.
        EXPECT_EQ(static_cast<uint8_t>(words.bytes[2 * i + 1]),
                  static_cast<uint8_t>(bytes.bytes[i]));
    }
    ask(client, ":WAV:FORM ASC");
    std::string ascii = ask(client, ":WAV:DATA?");
    // Values are separated by commas, so there is one comma fewer than samples.
    EXPECT_EQ(std::count(ascii.begin(), ascii.end(), ','), SCOPE_SHORT_RECORD_SAMPLES - 1);
    // stod stops at the first comma, so this compares the first sample alone.
    EXPECT_NEAR(std::stod(ascii), (static_cast<uint8_t>(bytes.bytes[0]) - 128) / 64.0, 1e-6);
    ask(client, ":WAV:FORM BYTE;POIN SCR");
    EXPECT_EQ(parseBlock(ask(client, ":WAV:DATA?")).bytes.size(), 500u);
    EXPECT_EQ(preambleOf(ask(client, ":WAV:PRE?"))[2], 500);
}

TEST_F(ServerFixture, MeasurementsOfTheSine) {
    TestClient &client = connect();
    // 9.91E+37 is SCPI's value for not a number: the query still gets a response, and the reason
    // goes to the error queue.
    EXPECT_EQ(ask(client, ":MEAS:VPP?"), "9.91E+37\n");  // nothing captured yet
    // Also empties the queue, so that the count at the end covers just the unknown measurement.
    ASSERT_EQ(errors(client).size(), 1u);
    ask(client, ":DIG");
    EXPECT_NEAR(std::stod(ask(client, ":MEAS:FREQ?")), 1000, 1);
    EXPECT_NEAR(std::stod(ask(client, ":MEAS:PER? CHAN1")), 1e-3, 1e-6);
    // The sine runs from -1 V to 1 V; the tolerance is two codes of 1/64 V.
    EXPECT_NEAR(std::stod(ask(client, ":MEAS:VPP?")), 2, 2 / 64.0);
    EXPECT_NEAR(std::stod(ask(client, ":MEAS:VRMS?")), 1 / std::sqrt(2), 2 / 64.0);
    EXPECT_EQ(ask(client, ":MEAS:NOPE?"), "");
    const std::vector<std::string> queued = errors(client);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(codeOf(queued[0]), -113);
}

TEST_F(ServerFixture, SpectrumPeaksAtTheSineWithItsAmplitude) {
    TestClient &client = connect();
    ask(client, ":FFT:DATA?");
    // at() throws on an empty queue, which fails the test instead of reading past the end.
    EXPECT_EQ(codeOf(errors(client).at(0)), 207);  // nothing captured yet
    ask(client, ":DIG;:FFT:WIND FLAT");
    EXPECT_EQ(ask(client, ":FFT:WIND?"), "FLAT\n");
    // The three fields, as used below, are the number of bins, the hertz per bin and the index of
    // the highest bin.
    const std::vector<double> pre = preambleOf(ask(client, ":FFT:PRE? CHAN1"));
    ASSERT_EQ(pre.size(), 3u);
    // The spectrum is a comma-separated list too, so the same parser reads it.
    const std::vector<double> volts = preambleOf(ask(client, ":FFT:DATA? CHAN1"));
    ASSERT_EQ(volts.size(), static_cast<std::size_t>(pre[0]));
    const auto peak = static_cast<std::size_t>(pre[2]);
    // The sine may fall between two bins, so the peak may lie up to one bin from 1000 Hz.
    EXPECT_NEAR(static_cast<double>(peak) * pre[1], 1000, pre[1]);
    EXPECT_NEAR(volts[peak], 1.0, 0.05);  // the flat-top window keeps the peak's amplitude
    EXPECT_TRUE(errors(client).empty());
}

TEST_F(ServerFixture, ClippedSignalMeasuresAsNotANumberWithItsReason) {
    TestClient &client = connect();
    ask(client, ":CHAN1:SCAL 0.1;:DIG");  // 1 V peak at 0.1 V/div leaves the screen
    EXPECT_EQ(ask(client, ":MEAS:VMAX?"), "9.91E+37\n");
    const std::vector<std::string> queued = errors(client);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(codeOf(queued[0]), 205);
    EXPECT_NE(queued[0].find("clipped"), std::string::npos);
}

TEST_F(ServerFixture, UnpluggedUnitFailsTheCaptureInsteadOfHanging) {
    TestClient &client = connect();
    // Normal sweep above the signal: no capture comes.
    ask(client, ":TRIG:SWE NORM;:TRIG:LEV 1.9");
    // receive() is called directly, and the test settles after the unplugging, so that the unit
    // goes away while the capture has nothing to trigger on.
    client.session->receive(":DIG;*OPC?\n");
    scopesimPlug(sim_, 0, 0);
    settle(client);
    // A failed capture is still a finished operation, so *OPC? answers and the client does not
    // wait forever.
    EXPECT_EQ(client.output, "1\n");
    const std::vector<std::string> queued = errors(client);
    ASSERT_EQ(queued.size(), 1u);
    const int code = codeOf(queued[0]);
    EXPECT_TRUE(code == 201 || code == 202) << queued[0];
}

// A unit that is not simulated, on a simulator that scopelink reaches as if
// it were the platform's driver: the server cannot unplug it.
class UnsimulatedServer : public ServerFixture {
protected:
    void SetUp() override {
        hidden_ = scopesimCreate();
        // The driver has to be in place before start(), so that the server finds the hidden unit
        // through it.
        scopelinkSetDriver(scopesimDriver(hidden_));
        start(Limits{}, demo::defaultOptions(), false);
    }
    // The order matters: the base fixture is torn down first, then scopelink lets go of the
    // driver, and the simulator that the driver belongs to is destroyed last.
    void TearDown() override {
        ServerFixture::TearDown();
        scopelinkSetDriver(nullptr);
        scopesimDestroy(hidden_);
    }
    ScopeSim *hidden_ = nullptr;
};

TEST_F(UnsimulatedServer, PlugFormsSayTheUnitIsNotSimulatedAndChangeNothing) {
    TestClient &client = connect();
    const std::string before = ask(client, ":SYST:SET?");
    for (const char *line : {":SIM:PLUG OFF", ":SIMulation:PLUG ON", ":SIM:PLUG?"}) {
        EXPECT_EQ(ask(client, line), "") << line;
        const std::vector<std::string> queued = errors(client);
        // One error per line sent, because errors() emptied the queue in the round before.
        ASSERT_EQ(queued.size(), 1u) << line;
        EXPECT_EQ(codeOf(queued[0]), -113) << queued[0];
        EXPECT_NE(queued[0].find("not simulated"), std::string::npos) << queued[0];
    }
    // Asks the hidden simulator itself, since the server gives no answer about the plug.
    EXPECT_EQ(scopesimIsPlugged(hidden_, 0), 1);
    EXPECT_EQ(ask(client, ":SYST:SET?"), before);
}

TEST_F(ServerFixture, AutosetChoosesRangesAndTimebaseForTheSignals) {
    demo::Options signals = demo::defaultOptions();
    scopesimSignalInit(&signals.ch1, SCOPESIM_SINE, 20000.0, 0.2);
    // Starts the server with the new signals before connecting, so the client talks to that
    // server.
    start(Limits{}, signals);
    TestClient &client = connect();
    // Begins far from a useful view: at 100 ms/div a division holds 2000 periods of the 20 kHz
    // sine, and 5 V/div is 25 times its amplitude. Autoset comes before :DIG, so the capture uses
    // the settings it chose.
    ask(client, ":CHAN1:SCAL 5;:TIM:SCAL 100ms;:AUT;:DIG");
    EXPECT_TRUE(errors(client).empty());
    // Only bounds are checked, which leaves autoset free in its exact choice. Below 1 ms/div,
    // fewer than 20 periods share a division.
    EXPECT_LT(std::stod(ask(client, ":CHAN1:SCAL?")), 0.5);
    EXPECT_LT(std::stod(ask(client, ":TIM:SCAL?")), 1e-3);
    EXPECT_NEAR(std::stod(ask(client, ":MEAS:FREQ?")), 20000, 20);
}

TEST_F(ServerFixture, AveragingCountsItsCaptures) {
    TestClient &client = connect();
    ask(client, ":ACQ:TYPE AVER;COUN 4;:DIG");
    const std::vector<double> pre = preambleOf(ask(client, ":WAV:PRE?"));
    EXPECT_EQ(pre[1], 2);  // average
    // A single :DIG gathers the four captures of the average, and the preamble reports that count.
    EXPECT_EQ(pre[3], 4);
}

// ------------------------------------------------------------ clients

TEST_F(ServerFixture, ClientsKeepTheirOwnQueuesAndWaveformChoices) {
    TestClient &first = connect();
    TestClient &second = connect();
    // The unknown command does not stop the line: the source after it is still set, as the first
    // client's answer below shows.
    ask(first, ":NOPE;:WAV:SOUR CHAN2");
    EXPECT_EQ(ask(second, ":SYST:ERR:COUN?;:WAV:SOUR?"), "0;CHAN1\n");
    EXPECT_EQ(ask(first, ":SYST:ERR:COUN?;:WAV:SOUR?"), "1;CHAN2\n");
    // The instrument's settings are shared.
    ask(first, ":CHAN1:SCAL 2");
    EXPECT_EQ(ask(second, ":CHAN1:SCAL?"), "2\n");
}

TEST_F(ServerFixture, LockGivesOneClientTheSettingsUntilItLeaves) {
    TestClient &holder = connect();
    TestClient &other = connect();
    ask(holder, ":SYST:LOCK ON");
    // The lock refuses the change but not the query, which still answers with the default of 0.5.
    EXPECT_EQ(ask(other, ":CHAN1:SCAL 2;:CHAN1:SCAL?"), "0.5\n");
    const std::vector<std::string> queued = errors(other);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(codeOf(queued[0]), -203);
    // A lock that is held cannot be taken over by a second client.
    ask(other, ":SYST:LOCK ON");
    EXPECT_EQ(codeOf(errors(other).at(0)), -203);
    // The holder never sends an unlock; closing its session is what releases the lock.
    holder.session->closed();
    ask(other, ":CHAN1:SCAL 2");
    EXPECT_EQ(ask(other, ":CHAN1:SCAL?"), "2\n");
}

TEST_F(ServerFixture, ClientLeavingMidCaptureLeavesTheOthersServed) {
    TestClient &leaving = connect();
    TestClient &staying = connect();
    // Queued without waiting, so the session closes with its capture and its waveform query still
    // outstanding.
    leaving.session->receive(":DIG;:WAV:DATA?\n");
    leaving.session->closed();
    EXPECT_EQ(ask(staying, ":DIG;*OPC?"), "1\n");
    EXPECT_EQ(parseBlock(ask(staying, ":WAV:DATA?")).bytes.size(), SCOPE_SHORT_RECORD_SAMPLES);
    // The waveform asked for before closing must not be delivered afterwards.
    EXPECT_TRUE(leaving.output.empty());
}

// ------------------------------------------------------------ limits

TEST_F(ServerFixture, OverlongLineIsRefusedAndTheNextOneRuns) {
    TestClient &client = connect();
    // One byte over the limit, the shortest line that has to be refused.
    const std::string longLine(Limits{}.lineBytes + 1, 'A');
    send(client, longLine + "\n");
    // The LF ends the refused line, so the next command is read from its start and the client
    // stays connected.
    EXPECT_EQ(ask(client, "*OPC?"), "1\n");
    const std::vector<std::string> queued = errors(client);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(codeOf(queued[0]), -363);
    EXPECT_FALSE(client.dropped);
}

TEST_F(ServerFixture, LineWithoutEndDisconnects) {
    TestClient &client = connect();
    const std::string chunk(Limits{}.lineBytes, 'A');
    // No chunk holds an LF, so the line never ends. The bound of 20 makes a server that never
    // disconnects fail the test instead of looping forever.
    for (int i = 0; i < 20 && !client.dropped; ++i) send(client, chunk);
    EXPECT_TRUE(client.dropped);
    TestClient &next = connect();
    EXPECT_EQ(ask(next, "*OPC?"), "1\n");
}

TEST_F(ServerFixture, FloodOfCommandsBehindACaptureDisconnects) {
    TestClient &flooding = connect();
    flooding.session->receive(":DIG\n");  // runs on the worker; its end is not taken yet
    std::string lines;
    while (lines.size() < 64 * 1024) lines += "*OPC?\n";
    // Uses receive() without settling, so the capture's end is not taken and the commands pile up
    // behind it. Each round adds at least 64 KiB of complete lines.
    for (int i = 0; i < 20 && !flooding.dropped; ++i) flooding.session->receive(lines);
    EXPECT_TRUE(flooding.dropped);
    EXPECT_EQ(flooding.reason, "commands sent faster than they run");
    // Dropping one client must leave the server able to serve the next.
    TestClient &next = connect();
    EXPECT_EQ(ask(next, "*OPC?"), "1\n");
}

TEST_F(ServerFixture, ResponsesNeverReadEndInAnErrorThenTheDisconnect) {
    Limits small;
    // A small limit lets a few identity responses fill the output.
    small.outputBytes = 64;
    start(small);
    TestClient &client = connect();
    // From here on responses stay unread and count against the limit.
    client.reads = false;
    ask(client, "*IDN?");
    ask(client, "*IDN?");
    // Two unread responses must not yet cost the connection; up to four more queries then have to
    // bring the disconnect.
    EXPECT_FALSE(client.dropped);
    for (int i = 0; i < 4 && !client.dropped; ++i) ask(client, "*IDN?");
    EXPECT_TRUE(client.dropped);
    EXPECT_EQ(client.reason, "responses not read");
}

}  // namespace
}  // namespace server::testing
