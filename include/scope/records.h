/* The records that cross the libraries by pointer, laid out byte for byte. */
#ifndef SCOPE_RECORDS_H
#define SCOPE_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "scope/abi.h"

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
