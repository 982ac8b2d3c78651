/* The records that cross the libraries by pointer, laid out byte for byte,
 * and the instrument's facts that they and the callers' buffers are measured
 * in. */
#ifndef SCOPE_RECORDS_H
#define SCOPE_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "scope/abi.h"

/* Units 0 to SCOPE_UNIT_COUNT - 1, each with two channels, 0 = CH1, 1 = CH2. */
#define SCOPE_UNIT_COUNT 4
#define SCOPE_CHANNEL_COUNT 2

/* Samples per channel of the short and of the long record; a channel buffer
 * holds the whole record. */
#define SCOPE_SHORT_RECORD_SAMPLES 10240
#define SCOPE_LONG_RECORD_SAMPLES 32768
/* CaptureSetup.recordLength. scopekit (the application's side) takes
 * SCOPE_RECORD_SHORT for the short record, scopelink takes
 * SCOPE_LINK_RECORD_SHORT; every other value is the long record on either
 * side, and scopekit hands scopelink SCOPE_RECORD_LONG for it. */
#define SCOPE_RECORD_SHORT 10
#define SCOPE_LINK_RECORD_SHORT 0
#define SCOPE_RECORD_LONG 3
/* The slow timebases read this many samples per channel, whatever the record. */
#define SCOPE_SLOW_READOUT_SAMPLES 256
/* sdChannelInGND writes the ground line into this many entries: a long
 * record and a margin. */
#define SCOPE_GROUND_LINE_ENTRIES 32780
/* A trace (sdGetDisplayData, sdDisplayData), a roll buffer (sdGetScrollData)
 * and each channel of the XY plot (sdDisplayDataXYMode), in values. */
#define SCOPE_TRACE_VALUES 500
#define SCOPE_ROLL_VALUES 501
#define SCOPE_XY_VALUES 501

/* Samples lie from SCOPE_SAMPLE_MIN to SCOPE_SAMPLE_MAX, the maximum at the
 * top of the screen; positions and levels count the other way, 0 at the top.
 * The screen has SCOPE_DIVISIONS_ACROSS divisions across and
 * SCOPE_DIVISIONS_DOWN down; after the readout's vertical expansion a division
 * is SCOPE_COUNTS_PER_DIVISION sample counts. */
#define SCOPE_SAMPLE_MIN 0
#define SCOPE_SAMPLE_MAX 255
#define SCOPE_DIVISIONS_ACROSS 10
#define SCOPE_DIVISIONS_DOWN 8
#define SCOPE_COUNTS_PER_DIVISION 32.0

/* Timebases 0 (the fastest) to SCOPE_TIMEBASE_COUNT - 1. Those up to
 * SCOPE_LAST_ZOOM_TIMEBASE share one sampling clock and the display zooms
 * into the record; from SCOPE_FIRST_SLOW_TIMEBASE on are the slow timebases,
 * which roll. The trigger position is a percentage, 0 to
 * SCOPE_LAST_TRIGGER_POSITION. */
#define SCOPE_TIMEBASE_COUNT 38
#define SCOPE_LAST_ZOOM_TIMEBASE 9
#define SCOPE_FIRST_SLOW_TIMEBASE 25
#define SCOPE_LAST_TRIGGER_POSITION 100
/* Samples per second per channel by timebase 0 to SCOPE_FIRST_SLOW_TIMEBASE
 * - 1, each entry {both channels digitised, one channel alone}: an
 * initializer of an array of pairs of doubles. The host is not told the rate
 * of the slow timebases. */
/* clang-format off */
#define SCOPE_SAMPLE_RATES                                                      \
    {                                                                           \
        {125e6, 250e6}, {125e6, 250e6}, {125e6, 250e6}, {125e6, 250e6},         \
        {125e6, 250e6}, {125e6, 250e6}, {125e6, 250e6}, {125e6, 250e6},         \
        {125e6, 250e6}, {125e6, 250e6}, {100e6, 100e6}, {50e6, 50e6},           \
        {25e6, 25e6}, {10e6, 10e6}, {5e6, 5e6}, {2.5e6, 2.5e6}, {1e6, 1e6},     \
        {0.5e6, 0.5e6}, {0.25e6, 0.25e6}, {0.1e6, 0.1e6}, {50e3, 50e3},         \
        {25e3, 25e3}, {10e3, 10e3}, {5e3, 5e3}, {2.5e3, 2.5e3}                  \
    }

/* Input ranges by volts-per-division index, 0 the most sensitive: an
 * initializer of an array of SCOPE_VOLT_INDEX_COUNT doubles. */
#define SCOPE_VOLT_INDEX_COUNT 9
#define SCOPE_VOLTS_PER_DIVISION {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0}
/* clang-format on */
/* Coupling codes: SCOPE_COUPLING_DC is DC, every other value AC. */
#define SCOPE_COUPLING_DC 1
#define SCOPE_COUPLING_AC 0

/* The channel level table: SCOPE_LEVEL_ENTRIES 16-bit entries, kept in the
 * instrument's memory in a record of which one call moves at most
 * SCOPE_LEVEL_RECORD_SIZE bytes. Entries SCOPE_CH1_GAIN_ENTRY and
 * SCOPE_CH2_GAIN_ENTRY are the channel gains in units of SCOPE_GAIN_UNIT
 * (10000 is a gain of 1.0). */
#define SCOPE_LEVEL_ENTRIES 44
#define SCOPE_LEVEL_RECORD_SIZE 8192
#define SCOPE_CH1_GAIN_ENTRY 40
#define SCOPE_CH2_GAIN_ENTRY 41
#define SCOPE_GAIN_UNIT 0.0001
/* The flash image in bytes (dsoReadFlash, dsoWriteFlash). */
#define SCOPE_FLASH_SIZE 524288

/* What to capture and how fast. */
typedef struct CaptureSetup {
    uint16_t triggerSource;    /* 0 = CH1, 1 = CH2, 2..4 = further sources */
    uint16_t channelMode;      /* 0 = CH1, 1 = CH2, 2 = both, 3 = CH2 (alternate) */
    uint16_t timebase;         /* 0..37, 0 the fastest */
    uint16_t triggerPosition;  /* percent, 0..100 */
    /* The two conventions differ, so a value must be translated between the layers. By the rules
       in scopekit.h, some calls change this field while they run, so the record must not be shared
       during them. */
    uint16_t recordLength;     /* application: 10 = short; scopelink: 0 = short */
    uint16_t alternateTrigger; /* 1 = alternate between the channels */
} CaptureSetup;

/* Five 16-bit words without padding, 10 bytes in all. */
typedef struct TriggerSettings {
    uint16_t ch1Filter;
    uint16_t ch2Filter;
    uint16_t triggerFilter;
    uint16_t sweepMode; /* 0 = auto, 1 = normal, 2 = single */
    uint16_t triggerSlope;
} TriggerSettings;

/* Positions count from the top of the screen: 0 at the top, 255 at the bottom. */
typedef struct ChannelPositions {
    /* With 0 at the top, a position runs opposite to sample values: by the rule in scopekit.h,
       level 64 is the sample value 255 - 64 = 191. */
    uint16_t ch1Position;
    uint16_t ch2Position;
    uint16_t ch1TriggerLevel;
    uint16_t ch2TriggerLevel;
    uint16_t auxTriggerLevel;
} ChannelPositions;

/* The four 16-bit words fill 8 bytes, so the double after them is aligned without hidden padding
   and the record takes 16 bytes. */
typedef struct FftSetup {
    uint16_t reserved; /* not read by the transform */
    uint16_t windowType;
    uint16_t binCount;
    uint16_t padding; /* keeps divisionValue at offset 8 on every platform */
    double divisionValue;
} FftSetup;

typedef struct PanelGeometry {
    uint16_t width;
    uint16_t height;
    uint16_t leftMargin;
    uint16_t rightMargin;
    uint16_t topMargin;
    uint16_t bottomMargin;
} PanelGeometry;

typedef struct TraceColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
} TraceColor;

/* sdGetScrollData takes this record by non-const pointer and updates it, so the caller keeps one
   from call to call. */
typedef struct RollTiming {
    double now;
    double interval;
    double lastStep;
    double started;
} RollTiming;

/* Nine 16-bit words, 18 bytes. The unused first word still has to stay, since without it every
   later field would move down by two bytes. */
typedef struct AutosetSettings {
    uint16_t reserved; /* not read or written by autoset */
    uint16_t ch1VoltIndex;
    uint16_t ch2VoltIndex;
    uint16_t ch1TimeIndex;
    uint16_t ch2TimeIndex;
    uint16_t ch1Grounded;
    uint16_t ch2Grounded;
    uint16_t ch1Autoset;
    uint16_t ch2Autoset;
} AutosetSettings;

/* Stops the build when a field moves. The message is joined from the arguments, for example
   "CaptureSetup.timebase offset". */
#define SCOPE_CHECK_FIELD(type, field, offset) \
    SCOPE_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " offset")
/* Catches what offset checks miss: a field added at the end or padding after the last one. */
#define SCOPE_CHECK_SIZE(type, size) SCOPE_STATIC_ASSERT(sizeof(type) == (size), #type " size")

/* Size and offsets are checked together because neither is enough alone: swapping timebase and
   triggerPosition keeps 12 bytes but breaks both offsets. A deliberate layout change must update
   these numbers and every program built against the old layout. */
SCOPE_CHECK_SIZE(CaptureSetup, 12);
SCOPE_CHECK_FIELD(CaptureSetup, triggerSource, 0);
SCOPE_CHECK_FIELD(CaptureSetup, channelMode, 2);
SCOPE_CHECK_FIELD(CaptureSetup, timebase, 4);
SCOPE_CHECK_FIELD(CaptureSetup, triggerPosition, 6);
SCOPE_CHECK_FIELD(CaptureSetup, recordLength, 8);
SCOPE_CHECK_FIELD(CaptureSetup, alternateTrigger, 10);

SCOPE_CHECK_SIZE(TriggerSettings, 10);
SCOPE_CHECK_FIELD(TriggerSettings, ch1Filter, 0);
SCOPE_CHECK_FIELD(TriggerSettings, ch2Filter, 2);
SCOPE_CHECK_FIELD(TriggerSettings, triggerFilter, 4);
SCOPE_CHECK_FIELD(TriggerSettings, sweepMode, 6);
SCOPE_CHECK_FIELD(TriggerSettings, triggerSlope, 8);

SCOPE_CHECK_SIZE(ChannelPositions, 10);
SCOPE_CHECK_FIELD(ChannelPositions, ch1Position, 0);
SCOPE_CHECK_FIELD(ChannelPositions, ch2Position, 2);
SCOPE_CHECK_FIELD(ChannelPositions, ch1TriggerLevel, 4);
SCOPE_CHECK_FIELD(ChannelPositions, ch2TriggerLevel, 6);
SCOPE_CHECK_FIELD(ChannelPositions, auxTriggerLevel, 8);

/* The padding word has no check of its own; divisionValue at 8 within 16 bytes pins the space
   around it. */
SCOPE_CHECK_SIZE(FftSetup, 16);
SCOPE_CHECK_FIELD(FftSetup, reserved, 0);
SCOPE_CHECK_FIELD(FftSetup, windowType, 2);
SCOPE_CHECK_FIELD(FftSetup, binCount, 4);
SCOPE_CHECK_FIELD(FftSetup, divisionValue, 8);

SCOPE_CHECK_SIZE(PanelGeometry, 12);
SCOPE_CHECK_FIELD(PanelGeometry, width, 0);
SCOPE_CHECK_FIELD(PanelGeometry, height, 2);
SCOPE_CHECK_FIELD(PanelGeometry, leftMargin, 4);
SCOPE_CHECK_FIELD(PanelGeometry, rightMargin, 6);
SCOPE_CHECK_FIELD(PanelGeometry, topMargin, 8);
SCOPE_CHECK_FIELD(PanelGeometry, bottomMargin, 10);

SCOPE_CHECK_SIZE(TraceColor, 6);
SCOPE_CHECK_FIELD(TraceColor, red, 0);
SCOPE_CHECK_FIELD(TraceColor, green, 2);
SCOPE_CHECK_FIELD(TraceColor, blue, 4);

/* Four 8-byte doubles, so the offsets step by 8 and 24 + 8 = 32 leaves no tail. */
SCOPE_CHECK_SIZE(RollTiming, 32);
SCOPE_CHECK_FIELD(RollTiming, now, 0);
SCOPE_CHECK_FIELD(RollTiming, interval, 8);
SCOPE_CHECK_FIELD(RollTiming, lastStep, 16);
SCOPE_CHECK_FIELD(RollTiming, started, 24);

SCOPE_CHECK_SIZE(AutosetSettings, 18);
SCOPE_CHECK_FIELD(AutosetSettings, reserved, 0);
SCOPE_CHECK_FIELD(AutosetSettings, ch1VoltIndex, 2);
SCOPE_CHECK_FIELD(AutosetSettings, ch2VoltIndex, 4);
SCOPE_CHECK_FIELD(AutosetSettings, ch1TimeIndex, 6);
SCOPE_CHECK_FIELD(AutosetSettings, ch2TimeIndex, 8);
SCOPE_CHECK_FIELD(AutosetSettings, ch1Grounded, 10);
SCOPE_CHECK_FIELD(AutosetSettings, ch2Grounded, 12);
SCOPE_CHECK_FIELD(AutosetSettings, ch1Autoset, 14);
/* The last field ends at 16 + 2 = 18, the size checked above, so nothing follows it. */
SCOPE_CHECK_FIELD(AutosetSettings, ch2Autoset, 16);

#endif
